// The connection loop byte for byte over an in-memory pipe.
#include "server/RemoteTestSupport.h"

#include "foundation/TesselGuid.h"

#include <chrono>
#include <functional>
#include <thread>

namespace velora::remotetest {
namespace {

// Stands for a session the server does not have.
const TGUID UnknownGuid{
    0x11223344, 0x5566, 0x7788, {0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x00}};

class RemoteProtocolTest : public ::testing::Test {
protected:
  // The server gets a clock that the tests move by hand, which lets the idle limit of two hours be
  // tested in moments. Clock and Echo are declared before Server and so outlive it.
  RemoteProtocolTest() {
    Server.SetUserValidation(TTesselRemoteUserValidation::uvNone);
    Server.SetVersion(RemoteProtocolVersion);
    Server.SetClock(Clock);
    Server.AddService(Echo);
  }

  // Logs in on the connection as "carl" and gives the session.
  TGUID LogIn(TPipeConnection& AConnection) {
    // An accepted login without a profile is 18 bytes: the reply code, 16 bytes of session GUID
    // and the profile flag.
    const TBytes Reply = AConnection.Exchange(LoginBytes(u"6.0.173", u"carl", u"x"), 18);
    EXPECT_EQ(Reply.size(), 18u);
    EXPECT_EQ(Reply.front(), 0);
    EXPECT_EQ(Reply.back(), 0); // no profile
    return Reply.size() == 18 ? GuidOf(Reply, 1) : GUID_NULL;
  }

  TRemoteLogCapture Log;
  TFakeSteadyClock Clock;
  TEchoService Echo;
  TTesselRemoteServer Server;
};

TEST_F(RemoteProtocolTest, ConversationsAreAnsweredByteForByte) {
  struct TCase {
    const char* Name;
    // A function and not plain bytes, because the session's GUID is known only after the login
    // that follows the table.
    std::function<TBytes(const TGUID&)> Send;
    const char* Expected;
  };
  // Service 1, method 1, one parameter, type 08 (a long integer) with the value 0x29 = 41. The
  // echo service answers with 42, 2A 00 00 00.
  const TBytes EchoRequest = hex("01 00 01 00 01 00 00 00 08 29 00 00 00");
  // A call is answered in stages: one byte for the session, one for the service, then the response
  // with a 2-byte error code and a 4-byte parameter count. Only a code other than 0 is followed by
  // a message: 05 00, length 6, "Fehler", then the count 0.
  const TCase Cases[] = {
      {"ping", [](const TGUID&) { return hex("05"); }, "00"},
      {"byte 9 between two pings", [](const TGUID&) { return hex("05 09 05"); }, "00 00"},
      {"bytes 6 to 255 are skipped", [](const TGUID&) { return hex("06 07 08 FF 80 05"); }, "00"},
      {"call",
       [&](const TGUID& G) {
         return Concat({{3}, WireGuid(G), EchoRequest});
       },
       "00 00 00 00 01 00 00 00 08 2A 00 00 00"},
      {"call with an error code",
       [](const TGUID& G) {
         return Concat({{3}, WireGuid(G), hex("01 00 02 00 00 00 00 00")});
       },
       "00 00 05 00 06 00 00 00 46 00 65 00 68 00 6C 00 65 00 72 00 00 00 00 00"},
      {"call of an unknown method",
       [](const TGUID& G) {
         return Concat({{3}, WireGuid(G), hex("01 00 63 00 00 00 00 00")});
       },
       "00 00 00 00 00 00 00 00"},
      {"call of an unknown service",
       [](const TGUID& G) {
         // The session is accepted (00) and the service refused (03). The server has to read the
         // eight request bytes all the same; left in the stream, their zeros would be taken as the
         // close command.
         return Concat({{3}, WireGuid(G), hex("09 00 01 00 00 00 00 00")});
       },
       "00 03"},
      {"call of an unknown session",
       [](const TGUID&) {
         // Only the GUID is sent. A client waits for the session byte before it sends the request,
         // and after 04 it sends none.
         return Concat({{3}, WireGuid(UnknownGuid)});
       },
       "04"},
      {"keep-alive",
       [](const TGUID& G) {
         return Concat({{4}, WireGuid(G)});
       },
       "00"},
      {"keep-alive of an unknown session",
       [](const TGUID&) {
         return Concat({{4}, WireGuid(UnknownGuid)});
       },
       "04"},
      {"logoff of an unknown session",
       [](const TGUID&) {
         return Concat({{2}, WireGuid(UnknownGuid)});
       },
       "02"},
      {"login of an older client",
       [](const TGUID&) { return LoginBytes(u"6.0.172", u"carl", u"x"); }, "06"},
  };
  TPipeConnection Connection(Server);
  const TGUID Session = LogIn(Connection);
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const TBytes Expected = hex(Case.Expected);
    // Exchange reads just as many bytes as are expected, so a longer answer would go unnoticed
    // here; the Silent check below catches the surplus.
    EXPECT_EQ(ToHex(Connection.Exchange(Case.Send(Session), Expected.size())), ToHex(Expected));
    EXPECT_TRUE(Connection.Silent(20));
  }
  // Nothing above ended the connection.
  EXPECT_EQ(ToHex(Connection.Exchange(hex("05"), 1)), "00");
}

TEST_F(RemoteProtocolTest, ARequestSentWithoutWaitingForAnUnknownSessionIsReadAsCommands) {
  TPipeConnection Connection(Server);
  // Service 5 is the ping command, its high byte 0 the close command.
  const TBytes Sent = Concat({{3}, WireGuid(UnknownGuid), hex("05 00 01 00 00 00 00 00")});
  // The 04 answers the GUID and the 00 answers the 05 read as a ping. The next byte, 0, closes the
  // loop in the regular way, so nothing is raised and the last six bytes stay unread.
  EXPECT_EQ(ToHex(Connection.Exchange(Sent, 2)), "04 00");
  ASSERT_TRUE(Connection.WaitEnded());
  EXPECT_FALSE(Connection.Raised);
}

TEST_F(RemoteProtocolTest, LogoffEndsTheSessionAndCloseEndsTheLoop) {
  TPipeConnection Connection(Server);
  const TGUID Session = LogIn(Connection);
  EXPECT_EQ(Echo.Created, 1);
  EXPECT_EQ(ToHex(Connection.Exchange(Concat({{2}, WireGuid(Session)}), 1)), "00");
  // The answer goes out before the session is removed.
  for (int I = 0; I < 200 && Echo.Destroyed == 0; ++I) {
    // Polls for up to a second (200 times 5 ms), since the client can see the answer before the
    // service hears of the session's end.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(Echo.Destroyed, 1);
  EXPECT_EQ(Server.SessionManager().SessionCount(), 0);
  // The same missing session gives different codes: 04 for a keep-alive, 02 for a logoff.
  EXPECT_EQ(ToHex(Connection.Exchange(Concat({{4}, WireGuid(Session)}), 1)), "04");
  EXPECT_EQ(ToHex(Connection.Exchange(Concat({{2}, WireGuid(Session)}), 1)), "02");
  // The close command has no answer, and unlike a broken connection it ends the loop without an
  // exception.
  Connection.Pipe.ClientWriter.WriteByte(0);
  ASSERT_TRUE(Connection.WaitEnded());
  EXPECT_FALSE(Connection.Raised);
  EXPECT_TRUE(Connection.Silent(10));
}

TEST_F(RemoteProtocolTest, ClientVersionsAreComparedPartByPart) {
  const struct {
    const char16_t* Version;
    const char* Reply;
  } Cases[] = {
      {u"6.0.173", "00"}, {u"6.0.173.0", "00"}, {u"6.0.1730", "07"},  {u"6.0", "06"},
      {u"6.0.172", "06"}, {u"6.0.174", "07"},   {u"6.0.173.1", "07"}, {u"7", "07"},
      {u"", "06"},        {u"6.0.x", "06"},     {u"06.00.173", "00"},
  };
  TPipeConnection Connection(Server);
  for (const auto& Case : Cases) {
    SCOPED_TRACE(ToUtf8(Case.Version));
    // Only the first byte is read at once, because a refusal consists of nothing else while an
    // accepted login has 17 more bytes to fetch.
    const TBytes Reply = Connection.Exchange(LoginBytes(Case.Version, u"", u""), 1);
    EXPECT_EQ(ToHex(Reply), Case.Reply);
    if (Reply == hex("00")) {
      EXPECT_EQ(Connection.Receive(17).size(), 17u); // the GUID and "no profile"
    }
    EXPECT_TRUE(Connection.Silent(20));
  }
}

TEST_F(RemoteProtocolTest, LoginByTheWorkspaceSendsTheProfile) {
  Server.SetUserValidation(TTesselRemoteUserValidation::uvWorkspace);
  Server.WorkspaceManager().SetWorkspace(std::make_shared<TTestWorkspace>());
  TPipeConnection Connection(Server);

  // Four bytes longer than a login without profile: 1 + 16 + 1 for code, GUID and flag, then the
  // test profile's value 42 as 2A 00 00 00. Here the flag is 01.
  const TBytes Reply = Connection.Exchange(LoginBytes(u"6.0.173", u"anna", u"geheim"), 22);
  ASSERT_EQ(Reply.size(), 22u);
  const TGUID Session = GuidOf(Reply, 1);
  EXPECT_EQ(ToHex(Reply), ToHex(Concat({{0}, WireGuid(Session), hex("01 2A 00 00 00")})));
  EXPECT_EQ(Server.SessionManager().SessionCount(), 1);

  // A refusal is a single byte and leaves no session behind.
  EXPECT_EQ(ToHex(Connection.Exchange(LoginBytes(u"6.0.173", u"anna", u"falsch"), 1)), "01");
  EXPECT_EQ(Server.SessionManager().SessionCount(), 1);
}

TEST_F(RemoteProtocolTest, TheClientReadsTheProfile) {
  Server.SetUserValidation(TTesselRemoteUserValidation::uvWorkspace);
  Server.WorkspaceManager().SetWorkspace(std::make_shared<TTestWorkspace>());
  TPipeConnection Connection(Server);
  TTesselRemoteClient Client(Connection.Pipe.ClientReader, Connection.Pipe.ClientWriter);
  TTestProfile Profile;
  ASSERT_EQ(Client.Login(RemoteProtocolVersion, u"anna", u"geheim", &Profile),
            TTesselRemoteReply::rrOk);
  EXPECT_TRUE(Client.HadProfile());
  EXPECT_EQ(Profile.Value, 42);
  EXPECT_EQ(Client.Ping(), TTesselRemoteReply::rrOk);
  EXPECT_EQ(Client.KeepAlive(), TTesselRemoteReply::rrOk);
  // Service 1, method 1: the echo adds one, so 6 comes back as 7.
  TTesselRemoteRequest Request(1);
  Request.SetID(1);
  Request.ParamsQueue().PushLongInt(6);
  TTesselRemoteResponse Response;
  ASSERT_EQ(Client.Call(Request, Response), TTesselRemoteReply::rrOk);
  EXPECT_EQ(Response.ParamsQueue().PopLongInt(), 7);
  TTesselRemoteRequest Unknown(9);
  EXPECT_EQ(Client.Call(Unknown, Response), TTesselRemoteReply::rrServiceNotAvailable);
  EXPECT_EQ(Client.Logoff(), TTesselRemoteReply::rrOk);
  // The client still sends the GUID of the ended session, so it is the server that refuses this
  // call and the second logoff.
  EXPECT_EQ(Client.Call(Request, Response), TTesselRemoteReply::rrSessionNotAvailable);
  EXPECT_EQ(Client.Logoff(), TTesselRemoteReply::rrLogoffFailed);
  Client.Close();
  ASSERT_TRUE(Connection.WaitEnded());
  EXPECT_FALSE(Connection.Raised);
}

TEST_F(RemoteProtocolTest, EveryStepIsLoggedWithItsText) {
  TPipeConnection Connection(Server);
  const TGUID Session = LogIn(Connection);
  const std::string G = ToUtf8(GUIDToString(Session));
  Connection.Exchange(hex("05"), 1);
  // Thirteen bytes are the whole answer to an echo call with one long integer: 1 + 1 + 2 + 4 + 1 +
  // 4.
  Connection.Exchange(
      Concat({{3}, WireGuid(Session), hex("01 00 01 00 01 00 00 00 08 01 00 00 00")}), 13);
  Connection.Exchange(Concat({{3}, WireGuid(Session), hex("09 00 01 00 00 00 00 00")}), 2);
  Connection.Exchange(Concat({{3}, WireGuid(UnknownGuid)}), 1);
  Connection.Exchange(Concat({{4}, WireGuid(Session)}), 1);
  Connection.Exchange(Concat({{2}, WireGuid(UnknownGuid)}), 1);
  Connection.Exchange(Concat({{2}, WireGuid(Session)}), 1);
  Connection.Exchange(LoginBytes(u"6.0.172", u"carl", u"x"), 1);
  Connection.Exchange(LoginBytes(u"6.0.174", u"carl", u"x"), 1);
  // Cutting the connection without the close command makes the loop's next read fail, which gives
  // the last log line. The log is taken only after the loop has ended, or that line could be
  // missing.
  Connection.Pipe.CloseClient();
  ASSERT_TRUE(Connection.WaitEnded());
  EXPECT_TRUE(Connection.Raised);

  // Entries that belong to a known session start with its GUID. Requests appear as service.method,
  // and the one to service 9 is logged before it is refused. "Logoff successfull" comes before
  // "Session destroyed" because the answer is sent first.
  const std::vector<std::string> Expected = {
      G + " Session created",
      G + " Login successfull",
      G + " User profile not available",
      "Ping successfull",
      G + " Request 1.1 with 1 params",
      G + " Response with 1 params",
      G + " Request 9.1 with 0 params",
      G + " Service 9 not available",
      "Session not available",
      G + " KeepAlive successfull",
      "Logoff not successfull",
      G + " Logoff successfull",
      G + " Session destroyed",
      "Client too old. Please update your client.",
      "Server too old. Please update your server.",
      "Exception: Es konnten nicht alle Daten gelesen werden.",
  };
  const std::vector<TRemoteLogCapture::TEntry> Entries = Log.Take();
  std::vector<std::string> Texts;
  for (const auto& Entry : Entries) {
    Texts.push_back(ToUtf8(Entry.Text));
    EXPECT_EQ(Entry.Kind, TTesselLogEventType::letDebugInfo) << Texts.back();
  }
  // Comparing the whole vector fixes order and number as well, so an additional log line in the
  // server fails here.
  EXPECT_EQ(Texts, Expected);
}

// The wait is kept per peer, not per user: a refused login sets it to 100 ms, and each further one
// doubles it. On the first connection the answers therefore wait 0, 100, 200 and 400 ms, the last
// being anna's, whose success resets it.
TEST_F(RemoteProtocolTest, RefusedLoginsAreWarnedWithoutThePasswordAndDelayTheNextAnswer) {
  Server.SetUserValidation(TTesselRemoteUserValidation::uvEvent);
  Server.SetOnValidateUser([](TTesselRemoteServer&, UStringView UserName, UStringView,
                              bool& Successfull) { Successfull = UserName == u"anna"; });
  TPipeConnection Connection(Server, u"10.1.2.3");
  TPipeConnection Other(Server, u"10.9.9.9");
  const auto AnswerTime = [](TPipeConnection& AConnection, UStringView AUser) {
    const auto Start = std::chrono::steady_clock::now();
    const TBytes Reply = AConnection.Exchange(LoginBytes(u"6.0.173", AUser, u"Geheim!7"), 1);
    EXPECT_EQ(Reply.size(), 1u);
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 Start);
  };
  // The bound of 90 ms lies below the first delay of 100 ms, so it tells an undelayed answer from
  // a delayed one.
  EXPECT_LT(AnswerTime(Connection, u"bob"), std::chrono::milliseconds(90));
  EXPECT_GE(AnswerTime(Connection, u"bob"), std::chrono::milliseconds(100));
  EXPECT_GE(AnswerTime(Connection, u"bob"), std::chrono::milliseconds(200));
  // Another peer does not wait for this one.
  EXPECT_LT(AnswerTime(Other, u"bob"), std::chrono::milliseconds(90));
  // A success still waits, then clears the delay.
  EXPECT_GE(AnswerTime(Connection, u"anna"), std::chrono::milliseconds(400));
  // Takes the rest of the accepted login, GUID and flag, off the pipe; otherwise the next Exchange
  // would return at once with one of these bytes.
  EXPECT_EQ(Connection.Receive(17).size(), 17u);
  EXPECT_LT(AnswerTime(Connection, u"bob"), std::chrono::milliseconds(90));

  int Warnings = 0;
  for (const auto& Entry : Log.Take()) {
    // Checked for every entry, not just the warnings.
    EXPECT_EQ(ToUtf8(Entry.Text).find("Geheim!7"), std::string::npos);
    if (Entry.Kind == TTesselLogEventType::letWarning) {
      ++Warnings;
      EXPECT_TRUE(ToUtf8(Entry.Text) == "Login not successfull (user \"bob\", peer 10.1.2.3)" ||
                  ToUtf8(Entry.Text) == "Login not successfull (user \"bob\", peer 10.9.9.9)")
          << ToUtf8(Entry.Text);
    }
  }
  // Five refusals of bob: three before anna's login, one from the other peer and one after the
  // reset.
  EXPECT_EQ(Warnings, 5);
}

TEST_F(RemoteProtocolTest, TheDelayGrowsToItsLimit) {
  TTesselRemoteServerSettings Settings;
  // Doubling from 20 gives 20, 40 and then 80, which the maximum cuts to 50.
  Settings.FirstLoginDelay = 20;
  Settings.MaxLoginDelay = 50;
  Server.ApplySettings(Settings);
  Server.SetUserValidation(TTesselRemoteUserValidation::uvEvent);
  Server.SetOnValidateUser([](TTesselRemoteServer&, UStringView, UStringView, bool& Successfull) {
    Successfull = false;
  });
  TPipeConnection Connection(Server);
  std::vector<long> Times;
  for (int I = 0; I < 5; ++I) {
    const auto Start = std::chrono::steady_clock::now();
    Connection.Exchange(LoginBytes(u"6.0.173", u"bob", u""), 1);
    Times.push_back(static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now() - Start)
                                          .count()));
  }
  // 0, 20, 40, 50, 50 ms.
  EXPECT_GE(Times[1], 20);
  EXPECT_GE(Times[2], 40);
  EXPECT_GE(Times[3], 50);
  EXPECT_GE(Times[4], 50);
  // Without the limit the fifth answer would wait 160 ms. The 30 ms above the limit are room for
  // scheduling.
  EXPECT_LT(Times[4], 80);
}

TEST_F(RemoteProtocolTest, AFailingCallEndsTheConnectionAndFreesTheSession) {
  // The second request carries a parameter of type 00, an object, which requests may not contain.
  // The third announces a string of 0x00010001 = 65537 characters and sends none, so it has to be
  // refused by its length alone; a server that first waited for the text would hang.
  const struct {
    const char* Name;
    TBytes Request;
  } Cases[] = {
      {"service raises", hex("01 00 03 00 00 00 00 00")},
      {"request carries an object", hex("01 00 01 00 01 00 00 00 00 05 00 00 00")},
      {"request String above the cap", hex("01 00 01 00 01 00 00 00 12 01 00 01 00")},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TPipeConnection Connection(Server);
    const TGUID Session = LogIn(Connection);
    // The session byte goes out before the request is read, so the client gets 00 and after it
    // nothing more, not even an error code.
    EXPECT_EQ(ToHex(Connection.Exchange(Concat({{3}, WireGuid(Session), Case.Request}), 1)), "00");
    ASSERT_TRUE(Connection.WaitEnded());
    EXPECT_TRUE(Connection.Raised);
    EXPECT_TRUE(Connection.Silent(10));
    const TTesselRemoteSessionPtr Found = Server.SessionManager().FindSession(Session);
    ASSERT_NE(Found, nullptr);
    // FindSession itself counts as a use. A failed call that did not give back its own use would
    // show up as 2 here. EndAccess returns the look-up's use.
    EXPECT_EQ(Found->UseCount(), 1); // only this look-up
    Server.SessionManager().EndAccess(*Found);
  }
}

TEST_F(RemoteProtocolTest, APeerClosingBetweenCommandsChangesNoSession) {
  TPipeConnection Connection(Server);
  const TGUID Session = LogIn(Connection);
  Connection.Pipe.CloseClient();
  ASSERT_TRUE(Connection.WaitEnded());
  // A peer that vanishes raises even between commands; only the close byte and the idle limit end
  // the loop quietly.
  EXPECT_TRUE(Connection.Raised);
  const TTesselRemoteSessionPtr Found = Server.SessionManager().FindSession(Session);
  ASSERT_NE(Found, nullptr);
  EXPECT_EQ(Found->UseCount(), 1);
  Server.SessionManager().EndAccess(*Found);
  // The session outlives its connection, so the service has not been told to drop its part.
  EXPECT_EQ(Echo.Destroyed, 0);
}

TEST_F(RemoteProtocolTest, ABegunCommandMustArriveWithinTheLimit) {
  TTesselRemoteServerSettings Settings;
  // In milliseconds and measured in real time: the fixture's clock is not moved in this test, yet
  // the limit takes effect.
  Settings.CommandTimeLimit = 200;
  Server.ApplySettings(Settings);
  // The login announces 7 characters and stops after the first. The keep-alive sends 17 bytes 30
  // ms apart, about 500 ms in all: no single gap reaches 200 ms, so it fails only if the limit
  // runs from the start of the command and not from the last byte.
  const struct {
    const char* Name;
    TBytes Bytes;
    std::uint32_t Gap; // ms between the bytes
  } Cases[] = {
      {"login stops halfway", hex("01 07 00 00 00 36 00"), 0},
      {"keep-alive trickles in", Concat({{4}, WireGuid(UnknownGuid)}), 30},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TPipeConnection Connection(Server);
    const auto Start = std::chrono::steady_clock::now();
    for (const std::uint8_t Byte : Case.Bytes) {
      // The server may give up while bytes are still being sent, so the loop stops writing once
      // the connection has ended.
      if (Connection.Ended) {
        break;
      }
      Connection.Pipe.ClientWriter.WriteByte(Byte);
      std::this_thread::sleep_for(std::chrono::milliseconds(Case.Gap));
    }
    ASSERT_TRUE(Connection.WaitEnded(2000));
    EXPECT_TRUE(Connection.Raised);
    EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::milliseconds(800));
    EXPECT_TRUE(Connection.Silent(10));
  }
  const std::vector<std::string> Texts = Log.Texts();
  // One entry from each of the two connections, as the log collects over both.
  EXPECT_EQ(
      std::count(Texts.begin(), Texts.end(), "Exception: The command did not arrive within 200 ms"),
      2);
}

TEST_F(RemoteProtocolTest, AConnectionWithoutCommandsIsClosedAfterTheIdleLimit) {
  TPipeConnection Connection(Server);
  // One minute short of the limit, and the ping then starts the count anew: without that, the
  // second 119 minutes would make 238 and end the connection too early.
  Clock.Advance(std::chrono::minutes(119));
  EXPECT_EQ(ToHex(Connection.Exchange(hex("05"), 1)), "00");
  // If the clock moved before the loop had noted the end of the ping, the idle time would start
  // after the jump and the last minute would not reach the limit.
  std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the loop notes the command's end
  Clock.Advance(std::chrono::minutes(119));
  // Gives the loop time to look at the clock, so that the check below means "still open at 119
  // minutes" and not "not yet looked".
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_FALSE(Connection.Ended);
  Clock.Advance(std::chrono::minutes(1));
  ASSERT_TRUE(Connection.WaitEnded());
  // Running into the idle limit is an ordinary end, not an exception; it is recorded only as the
  // last log line.
  EXPECT_FALSE(Connection.Raised);
  const std::vector<std::string> Texts = Log.Texts();
  ASSERT_FALSE(Texts.empty());
  EXPECT_EQ(Texts.back(), "Connection closed after 120 minutes without a command");
}

} // namespace
} // namespace velora::remotetest
