// Sessions, their manager, the services' registry and hooks, the workspace
// manager and the user validation.
#include "server/RemoteTestSupport.h"

#include "server/TesselRemoteLockOrder.h"

#include <chrono>
#include <thread>

namespace velora::remotetest {
namespace {

using std::chrono::minutes;
using std::chrono::seconds;

// The fixture wires a fake clock and an echo service into a real server, so most tests drive the
// session manager directly and decide themselves how much time passes. The echo service counts the
// sessions it is told were created and destroyed, which shows whether the hooks ran the right
// number of times.
class RemoteSessionsTest : public ::testing::Test {
protected:
  RemoteSessionsTest() {
    Server.SetClock(Clock);
    Server.AddService(Echo);
  }

  TTesselRemoteSessionManager& Sessions() { return Server.SessionManager(); }
  // A look-up and its end, as a keep-alive does.
  void Touch(const TGUID& AKey) {
    // A successful look-up marks the session as in use until EndAccess is called for it. Leaving
    // out the second half would keep the session exempt from eviction and expiry for the rest of
    // the test.
    const TTesselRemoteSessionPtr Session = Sessions().FindSession(AKey);
    ASSERT_NE(Session, nullptr);
    Sessions().EndAccess(*Session);
  }
  // This probe is not neutral: a hit stamps the session as just accessed, so calling it before a
  // login or an expiry pass changes which session goes next. A miss changes nothing.
  bool Holds(const TGUID& AKey) {
    const TTesselRemoteSessionPtr Session = Sessions().FindSession(AKey);
    if (Session) {
      Sessions().EndAccess(*Session);
    }
    return Session != nullptr;
  }

  // Clock and Echo are declared before Server and so are destroyed after it. The server works with
  // these very objects, so keep that order.
  TFakeSteadyClock Clock;
  TEchoService Echo;
  TTesselRemoteServer Server;
};

TEST_F(RemoteSessionsTest, ALoginAtTheLimitEvictsTheIdleSessionLeastRecentlyUsed) {
  std::vector<TGUID> Keys;
  for (int I = 0; I < 100; ++I) {
    Keys.push_back(Sessions().CreateSession(u"user", u"pw")->ID());
    Clock.Advance(seconds(1));
  }
  Touch(Keys[0]); // now the most recent; Keys[1] is the oldest
  // At this point Keys[0] carries second 100 and Keys[1] second 1, so making room for the newcomer
  // has to cost Keys[1].
  const TGUID Newest = Sessions().CreateSession(u"late", u"pw")->ID();
  EXPECT_EQ(Sessions().SessionCount(), 100);
  EXPECT_FALSE(Holds(Keys[1]));
  EXPECT_TRUE(Holds(Keys[0]));
  EXPECT_TRUE(Holds(Newest));
  EXPECT_EQ(Echo.Created, 101);
  EXPECT_EQ(Echo.Destroyed, 1);
}

TEST_F(RemoteSessionsTest, ALoginWhenEverySessionIsInUseGetsTheHundredAndFirst) {
  std::vector<TTesselRemoteSessionPtr> Held;
  for (int I = 0; I < 100; ++I) {
    // The look-up, not the creation, puts the session in use. Held keeps the pointers so that each
    // access can be ended below.
    Held.push_back(Sessions().FindSession(Sessions().CreateSession(u"user", u"pw")->ID()));
  }
  // With no idle session to evict, the login is let in above the limit instead of being refused.
  Sessions().CreateSession(u"late", u"pw");
  EXPECT_EQ(Sessions().SessionCount(), 101);
  EXPECT_EQ(Echo.Destroyed, 0);
  for (const auto& Session : Held) {
    Sessions().EndAccess(*Session);
  }
  // The next login evicts down to the limit again, the oldest first.
  Sessions().CreateSession(u"later", u"pw");
  // 101 sessions were open, so two had to go before the new one fitted: 101 - 2 + 1 = 100.
  EXPECT_EQ(Sessions().SessionCount(), 100);
  EXPECT_EQ(Echo.Destroyed, 2);
}

TEST_F(RemoteSessionsTest, MaxSessionsIsASetting) {
  TTesselRemoteServerSettings Settings;
  Settings.MaxSessions = 3;
  Server.ApplySettings(Settings);
  // The fourth and the fifth login each evict one idle session, which leaves three.
  for (int I = 0; I < 5; ++I) {
    Sessions().CreateSession(u"user", u"pw");
  }
  EXPECT_EQ(Sessions().SessionCount(), 3);
  EXPECT_EQ(TTesselRemoteServerSettings().MaxSessions, 100);
}

TEST_F(RemoteSessionsTest, AnIdleSessionExpiresAtOneHundredAndTwentyMinutes) {
  const TGUID Key = Sessions().CreateSession(u"user", u"pw")->ID();
  // One second short of the limit, so this pass must leave the session alone.
  Clock.Advance(minutes(119) + seconds(59));
  Sessions().RemoveExpiredSessions();
  EXPECT_TRUE(Holds(Key)); // the look-up stamps it anew
  Clock.Advance(minutes(119));
  Sessions().RemoveExpiredSessions();
  EXPECT_EQ(Sessions().SessionCount(), 1);
  // Exactly 120 minutes since the look-up above: reaching the limit is enough, it need not be
  // exceeded.
  Clock.Advance(minutes(1));
  // The timer's next run removes it.
  Sessions().Timer().Signal();
  // The timer does its work on its own thread, so the result is polled for, up to about two
  // seconds of real time.
  for (int I = 0; I < 200 && Sessions().SessionCount() != 0; ++I) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(Sessions().SessionCount(), 0);
  EXPECT_EQ(Echo.Destroyed, 1);
}

TEST_F(RemoteSessionsTest, ASessionInUseIsNeverExpiredAndAFailedLookUpStampsNothing) {
  const TGUID Key = Sessions().CreateSession(u"user", u"pw")->ID();
  const TTesselRemoteSessionPtr Held = Sessions().FindSession(Key);
  Clock.Advance(minutes(500));
  Sessions().RemoveExpiredSessions();
  // Removing all sessions spares one in use just as the expiry does, even 500 minutes after its
  // last stamp.
  Sessions().RemoveAllSessions();
  EXPECT_EQ(Sessions().SessionCount(), 1);
  Sessions().EndAccess(*Held); // stamps the end of the command
  Sessions().RemoveExpiredSessions();
  EXPECT_EQ(Sessions().SessionCount(), 1);

  Clock.Advance(minutes(119));
  // Asks for an unknown key one minute before the limit. Had the miss stamped the session, it
  // would survive the pass at 119 + 1 = 120 minutes.
  EXPECT_EQ(Sessions().FindSession(TGUID{1, 2, 3, {}}), nullptr);
  Clock.Advance(minutes(1));
  Sessions().RemoveExpiredSessions();
  EXPECT_EQ(Sessions().SessionCount(), 0);
}

TEST_F(RemoteSessionsTest, ARemovedSessionLivesUntilItsLastCommandEnds) {
  // A weak pointer observes the session's lifetime without prolonging it.
  std::weak_ptr<TTesselRemoteSession> Watch;
  {
    const TGUID Key = Sessions().CreateSession(u"user", u"pw")->ID();
    const TTesselRemoteSessionAccess First(Sessions(), Sessions().FindSession(Key));
    const TTesselRemoteSessionAccess Second(Sessions(), Sessions().FindSession(Key));
    Watch = First.Session();
    EXPECT_EQ(First.Session()->UseCount(), 2);
    // Unlike the expiry and RemoveAllSessions, this takes out a session that is in use. It leaves
    // the manager and the services are told at once, while the object lives on through the two
    // accesses.
    Sessions().RemoveSession(First.Session());
    EXPECT_EQ(Sessions().SessionCount(), 0);
    EXPECT_EQ(Echo.Destroyed, 1);
    Sessions().RemoveSession(Second.Session()); // no longer there: nothing
    EXPECT_EQ(Echo.Destroyed, 1);
    EXPECT_FALSE(Watch.expired());
  }
  EXPECT_TRUE(Watch.expired());
}

TEST_F(RemoteSessionsTest, ASessionKeepsWhatItWasGiven) {
  const TDateTime Before = Now();
  const TTesselRemoteSessionPtr Session = Sessions().CreateSession(u"anna", u"geheim");
  EXPECT_EQ(Session->UserName(), u"anna");
  EXPECT_EQ(Session->Password(), u"geheim");
  // A TDateTime counts days, so 1.0 / 86400 allows one second of difference between the two
  // readings of the time.
  EXPECT_GE(Session->Created(), Before - 1.0 / 86400);
  EXPECT_EQ(Session->LastAccessed(), Session->Created());
  EXPECT_FALSE(Session->InUse());
  EXPECT_NE(Session->ID(), GUID_NULL);
  EXPECT_NE(Sessions().CreateSession(u"anna", u"geheim")->ID(), Session->ID());
  EXPECT_EQ(ToUtf8(Session->LogText(u"x")), ToUtf8(GUIDToString(Session->ID())) + " x");
}

// Two connections keep one session alive while the expiry runs all the time
// and a third connection logs it off: the logoff is answered 0 or 2, the
// services hear of its end exactly once, and nothing touches a freed session.
TEST_F(RemoteSessionsTest, LogoffRacesExpiryAndTwoConnectionsOnOneSession) {
  Server.SetUserValidation(TTesselRemoteUserValidation::uvNone);
  Server.SetVersion(RemoteProtocolVersion);
  // The clock runs fast here; the connections must not close for idling.
  TTesselRemoteServerSettings Settings;
  Settings.ConnectionIdleLimit = INFINITE;
  Server.ApplySettings(Settings);
  for (int Round = 0; Round < 10; ++Round) {
    SCOPED_TRACE(Round);
    TPipeConnection A(Server);
    TPipeConnection B(Server);
    TPipeConnection C(Server);
    const TBytes Reply = A.Exchange(LoginBytes(u"6.0.173", u"u", u"p"), 18);
    ASSERT_EQ(Reply.size(), 18u);
    const TGUID Key = GuidOf(Reply, 1);
    // 121 minutes is past the limit of 120, so the very first expiry pass may already remove the
    // session.
    Clock.Advance(minutes(121)); // idle from now on means expired
    std::atomic<bool> Stop{false};
    std::thread Expiry([&] {
      while (!Stop) {
        Sessions().RemoveExpiredSessions();
        // Makes every stamp left by a keep-alive stale again before the next pass, so the expiry
        // competes for the session throughout the round.
        Clock.Advance(minutes(121));
      }
    });
    const auto KeepAlives = [&Key](TPipeConnection& AConnection) {
      for (int I = 0; I < 30; ++I) {
        const TBytes Answer = AConnection.Exchange(Concat({{4}, WireGuid(Key)}), 1);
        // A failed ASSERT returns from this lambda only. The thread then simply ends and can still
        // be joined.
        ASSERT_EQ(Answer.size(), 1u);
        ASSERT_TRUE(Answer[0] == 0 || Answer[0] == 4);
      }
    };
    std::thread TA([&] { KeepAlives(A); });
    std::thread TB([&] { KeepAlives(B); });
    const TBytes Logoff = C.Exchange(Concat({{2}, WireGuid(Key)}), 1);
    // All three threads are joined before the next ASSERT, since returning from the test with a
    // joinable std::thread would terminate the process.
    TA.join();
    TB.join();
    Stop = true;
    Expiry.join();
    ASSERT_EQ(Logoff.size(), 1u);
    EXPECT_TRUE(Logoff[0] == 0 || Logoff[0] == 2);
    // A logoff's answer goes out before the session is removed.
    for (int I = 0; I < 200 && Sessions().SessionCount() != 0; ++I) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(Sessions().SessionCount(), 0);
    // Server and Echo serve all rounds and each round creates one session, so a session reported
    // twice or not at all would show here.
    EXPECT_EQ(Echo.Destroyed, Round + 1);
  }
}

TEST_F(RemoteSessionsTest, ServicesAreHeldNotOwnedAndReplacedByNumber) {
  // Both carry the number 3, which is the registry's key: adding Second displaces First, and
  // removing Second leaves nothing under 3.
  TEchoService First(3);
  TEchoService Second(3);
  Server.AddService(First);
  EXPECT_EQ(Server.GetService(3), &First);
  Server.AddService(Second);
  EXPECT_EQ(Server.GetService(3), &Second);
  EXPECT_TRUE(Server.ContainsService(First)); // by its number
  EXPECT_EQ(Server.GetService(4), nullptr);
  Server.RemoveService(Second);
  EXPECT_FALSE(Server.ContainsService(3));
  EXPECT_TRUE(Server.ContainsService(1));
  Server.ClearServices();
  EXPECT_FALSE(Server.ContainsService(1));
  // Nothing was freed: the services still answer.
  EXPECT_EQ(First.ID(), 3);
  EXPECT_EQ(Echo.ID(), 1);
}

class TLifeService : public TTesselRemoteService {
public:
  TLifeService(std::uint16_t AnID, std::vector<std::string>& ALog)
      : TTesselRemoteService(AnID), FLog(ALog) {}
  // The override is reached, with FLog already bound, only because Create calls it once the object
  // is complete. A call from the base constructor would not get here.
  void Initialize() override { FLog.push_back("Initialize " + std::to_string(ID())); }
  void Finalize() override { FLog.push_back("Finalize " + std::to_string(ID())); }
  void Execute(TTesselRemoteCall&) override {}

private:
  std::vector<std::string>& FLog;
};

TEST_F(RemoteSessionsTest, AServiceIsInitializedAfterItsConstructionAndFinalizedBeforeItsEnd) {
  std::vector<std::string> Log;
  {
    const auto Service = TTesselRemoteService::Create<TLifeService>(std::uint16_t{7}, Log);
    EXPECT_EQ(Log, std::vector<std::string>({"Initialize 7"}));
  }
  // The second entry shows that Finalize ran while the derived part still existed. From the base
  // destructor the override could no longer be called.
  EXPECT_EQ(Log, std::vector<std::string>({"Initialize 7", "Finalize 7"}));
}

TEST_F(RemoteSessionsTest, UsersAreValidatedAsTheSettingSays) {
  EXPECT_EQ(TTesselRemoteServer().UserValidation(), TTesselRemoteUserValidation::uvWorkspace);
  const auto Workspace = std::make_shared<TTestWorkspace>();
  // Without a handler the event mode accepts even an empty password, whereas the workspace mode
  // without a workspace refuses the right one.
  const struct {
    const char* Name;
    TTesselRemoteUserValidation Mode;
    bool WithHandler;
    bool WithWorkspace;
    const char16_t* Password;
    bool Expected;
  } Cases[] = {
      {"none accepts everyone", TTesselRemoteUserValidation::uvNone, false, false, u"", true},
      {"event without a handler", TTesselRemoteUserValidation::uvEvent, false, false, u"", true},
      {"event refuses", TTesselRemoteUserValidation::uvEvent, true, false, u"", false},
      {"event accepts", TTesselRemoteUserValidation::uvEvent, true, false, u"geheim", true},
      {"workspace missing", TTesselRemoteUserValidation::uvWorkspace, false, false, u"geheim",
       false},
      {"workspace refuses", TTesselRemoteUserValidation::uvWorkspace, false, true, u"x", false},
      {"workspace accepts", TTesselRemoteUserValidation::uvWorkspace, false, true, u"geheim", true},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // A new server for each case, so that no handler or workspace carries over from the one
    // before.
    TTesselRemoteServer Subject;
    Subject.SetUserValidation(Case.Mode);
    if (Case.WithHandler) {
      // The verdict is returned through the reference parameter, not as a result.
      Subject.SetOnValidateUser([](TTesselRemoteServer&, UStringView, UStringView Password,
                                   bool& Successfull) { Successfull = Password == u"geheim"; });
    }
    if (Case.WithWorkspace) {
      Subject.WorkspaceManager().SetWorkspace(Workspace);
    }
    EXPECT_EQ(Subject.ValidateUser(u"anna", Case.Password), Case.Expected);
  }
}

TEST_F(RemoteSessionsTest, TheTimersRunFromTheStart) {
  EXPECT_TRUE(Sessions().Timer().Enabled());
  EXPECT_EQ(Sessions().Timer().Interval(), 10000u);
  EXPECT_FALSE(Sessions().Timer().Synchronized());
  TTesselRemoteWorkspaceManager& Manager = Server.WorkspaceManager();
  EXPECT_TRUE(Manager.GCTimer().Enabled());
  EXPECT_EQ(Manager.GCTimer().Interval(), 600000u);
  EXPECT_FALSE(Manager.GCTimer().Synchronized());

  const auto Workspace = std::make_shared<TTestWorkspace>();
  Manager.SetWorkspace(Workspace);
  // Triggers a pass now instead of after the interval. It runs on another thread, hence the
  // polling below.
  Manager.GCTimer().Signal();
  for (int I = 0; I < 200 && Workspace->Passes == 0; ++I) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(Workspace->Passes, 1);
  EXPECT_EQ(Manager.CreateUserProfile(u"bob"), nullptr);
  EXPECT_NE(Manager.CreateUserProfile(u"anna"), nullptr);
}

// --- Lock order ------------------------------------------------------------------------------

class LockOrderTest : public ::testing::Test {
protected:
  LockOrderTest() {
    // The handler is set through a free function and captures this fixture, so the destructor has
    // to take it out before Violations is gone.
    SetLockOrderViolationHandler([this](TTesselLockLevel AWanted, TTesselLockLevel AHeld) {
      Violations.push_back(std::string(LockLevelName(AWanted)) + " after " +
                           std::string(LockLevelName(AHeld)));
    });
  }
  ~LockOrderTest() override { SetLockOrderViolationHandler(nullptr); }

  std::vector<std::string> Violations;
};

TEST_F(LockOrderTest, ALockTakenOutOfOrderIsReported) {
  if (!LockOrderChecked) {
    GTEST_SKIP() << "checked in debug builds only";
  }
  int CacheLock = 0;
  int DocumentLock = 0;
  int SessionLock = 0;
  {
    // The scopes take no real lock: they record a level and an address, and the integers merely
    // supply distinct addresses.
    const TTesselLockLevelScope Cache(TTesselLockLevel::lolDocumentCache, &CacheLock);
    const TTesselLockLevelScope Document(TTesselLockLevel::lolDocument, &DocumentLock);
    // Going back from the document to the cache level would break the order for a different lock.
    // It is allowed here because the same address is already held.
    const TTesselLockLevelScope Again(TTesselLockLevel::lolDocumentCache, &CacheLock); // re-entered
    EXPECT_TRUE(Violations.empty());
    const TTesselLockLevelScope Session(TTesselLockLevel::lolSessionManager, &SessionLock);
    EXPECT_EQ(Violations, std::vector<std::string>({"SessionManager after Document"}));
  }
  // Leaving the block unwinds the re-entered and the reported scope as well.
  EXPECT_EQ(LockOrderDepth(), 0u);
}

TEST_F(LockOrderTest, TheSessionManagerIsTakenBeforeTheLocksOfTheServicesHooks) {
  if (!LockOrderChecked) {
    GTEST_SKIP() << "checked in debug builds only";
  }
  // A hook that takes a change-log cache inside the manager's lock is in order.
  class THookService : public TTesselRemoteService {
  public:
    THookService() : TTesselRemoteService(2) {}
    void SessionDestroyed(TTesselRemoteSession&) override {
      const TTesselLockLevelScope Cache(TTesselLockLevel::lolChangeLogCache, this);
    }
    void Execute(TTesselRemoteCall&) override {}
  } Hook;
  // Declared after Hook and so destroyed before it, because the server does not own its services.
  TTesselRemoteServer Server;
  Server.AddService(Hook);
  // Removing the session calls the hook while the manager's lock is held, which nests the cache
  // level inside the manager's.
  Server.SessionManager().RemoveSession(Server.SessionManager().CreateSession(u"a", u"b"));
  EXPECT_TRUE(Violations.empty());
  // The manager taken inside a document's lock is not.
  int DocumentLock = 0;
  {
    const TTesselLockLevelScope Document(TTesselLockLevel::lolDocument, &DocumentLock);
    // Called only because counting takes the manager's lock; the number does not matter.
    Server.SessionManager().SessionCount();
  }
  EXPECT_EQ(Violations, std::vector<std::string>({"SessionManager after Document"}));
}

} // namespace
} // namespace velora::remotetest
