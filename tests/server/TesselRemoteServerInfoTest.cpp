// Services 1 and 2 through the connection loop: the server-info and session
// records (their bytes and what a client reads back), and the own password
// change against a real users workspace.
#include "server/RemoteTestSupport.h"
#include "server/WorkspaceTestSupport.h"

#include "foundation/TesselClassReg.h"
#include "foundation/TesselIO.h"
#include "foundation/TesselSystemInfo.h"
#include "server/TesselRemoteServerInfo.h"
#include "server/TesselRemoteSessionService.h"
#include "server/TesselRemoteUserWorkspace.h"
#include "server/TesselRemoteUsersWorkspace.h"
#include "server/VELServerRegistration.h"

namespace velora::remotetest {
namespace {

using workspacetest::TTestKey;
using workspacetest::TWorkspaceBuilder;

// Serialises only the object's properties, so the outer object's class name is not in the bytes.
// The writer buffers up to 4096 bytes, and without FlushBuffer the tail would still be missing
// when Stream.Memory() is copied.
TBytes Written(TTesselPersistent& AMessage) {
  TTesselMemoryStream Stream;
  {
    TTesselStreamWriter Writer(Stream, 4096);
    Writer.WriteObjectProperties(&AMessage);
    Writer.FlushBuffer();
  }
  return TBytes(Stream.Memory(), Stream.Memory() + Stream.GetSize());
}

// The counterpart of Written: it fills an object the caller has already made. As the bytes do not
// name the outer class, the caller must pass the same type that was written.
void ReadFrom(TTesselPersistent& AMessage, const TBytes& ABytes) {
  TReadOnlyMemoryStream Stream(ABytes.data(), static_cast<std::int64_t>(ABytes.size()));
  TTesselStreamReader Reader(Stream, 4096);
  Reader.ReadObjectProperties(&AMessage);
}

// The GUIDs of a server's sessions in the order they are made: 1, 2, ...
void CountSessionIDs(TTesselRemoteServer& AServer) {
  // The counter sits behind a shared_ptr, so copies of the lambda go on with one count. It is
  // raised before use, which makes the first session Guid(1); being a uint8_t, it wraps to 0 after
  // 255 sessions.
  auto Next = std::make_shared<std::uint8_t>(0);
  AServer.SessionManager().SetIDSource([Next] { return workspacetest::Guid(++*Next); });
}

class ServerInfoRecordTest : public ::testing::Test {
protected:
  // An object in a params queue travels under its class name, so the classes have to be registered
  // before a test reads one back.
  static void SetUpTestSuite() { RegisterVELRemoteClasses(); }
};

TEST_F(ServerInfoRecordTest, TheServerInfoTravelsAsItsClassNameAndFiveFieldsInOrder) {
  TTesselRemoteResponse Response;
  auto Info = std::make_unique<TTesselRemoteServerInfo>();
  Info->SetNumberOfProcessors(4);
  Info->SetProcessorArchitecture(TProcessorArchitecture::pa64Bit);
  Info->SetWindowsVersion(u"Linux");
  Info->SetServerTimeStamp(TTesselDateTime(2.5)); // 1900-01-01 12:00
  Info->SetServerVersion(u"6.0");
  Response.ParamsQueue().PushObject(std::move(Info));
  const TBytes Bytes = Written(Response);
  // After the class name come the processor count as four little-endian bytes (04 00 00 00), the
  // architecture as one byte (02), the system name, the time stamp as a little-endian double (2.5
  // is 0x4004000000000000, so 04 40 comes last) and the server version. The fields carry no names
  // or tags, so changing their order or width breaks the exchange with existing clients.
  EXPECT_EQ(ToHex(Bytes), ToHex(Concat({hex("00 00 01 00 00 00"), // no error, one item
                                        hex("00 01 00 00 00"),    // an object, identity 1
                                        WireString(u"TTesselRemoteServerInfo"),
                                        hex("04 00 00 00 02"), WireString(u"Linux"),
                                        hex("00 00 00 00 00 00 04 40"), WireString(u"6.0")})));

  TTesselRemoteResponse Read;
  ReadFrom(Read, Bytes);
  TTesselRemoteHeld<TTesselPersistent> Held = Read.ParamsQueue().PopObject();
  // The popped object belongs to Held, which must outlive the reference Back taken from it below.
  // Both checks are ASSERTs because the static_cast verifies nothing itself.
  ASSERT_TRUE(Held.IsOwner());
  ASSERT_TRUE(Held->Is<TTesselRemoteServerInfo>());
  const auto& Back = *static_cast<TTesselRemoteServerInfo*>(Held.Get());
  EXPECT_EQ(Back.NumberOfProcessors(), 4u);
  EXPECT_EQ(Back.ProcessorArchitecture(), TProcessorArchitecture::pa64Bit);
  EXPECT_EQ(Back.WindowsVersion(), u"Linux");
  EXPECT_EQ(Back.ServerTimeStamp().Value(), 2.5);
  EXPECT_EQ(Back.ServerVersion(), u"6.0");
}

TEST_F(ServerInfoRecordTest, ASessionListReadsBackOwnedAndOneThatOwnsNothingIsRefused) {
  TTesselRemoteSessionInfoList List;
  // The list owns its items by default, so it frees these two heap objects.
  List.Add(new TTesselRemoteSessionInfo(2.25, 2.5, u"anna"));
  List.Add(new TTesselRemoteSessionInfo(3.0, 3.75, u"berta"));
  const TBytes Bytes = Written(List);
  // The record's own part: Created, LastAccessed, UserName.
  const TBytes Anna =
      Concat({hex("00 00 00 00 00 00 02 40 00 00 00 00 00 00 04 40"), WireString(u"anna")});
  // Searching for the record instead of comparing the whole output leaves the list's own framing
  // out of the expectation. The doubles 2.25 and 2.5 end in 02 40 and 04 40.
  EXPECT_NE(std::search(Bytes.begin(), Bytes.end(), Anna.begin(), Anna.end()), Bytes.end());

  TTesselRemoteSessionInfoList Read;
  ReadFrom(Read, Bytes);
  ASSERT_EQ(Read.Count(), 2);
  EXPECT_EQ(Read.GetItem(0)->Created(), 2.25);
  EXPECT_EQ(Read.GetItem(0)->LastAccessed(), 2.5);
  EXPECT_EQ(Read.GetItem(1)->UserName(), u"berta");
  // Writing the list again covers the values not checked one by one, such as berta's 3.0 and 3.75.
  EXPECT_EQ(Written(Read), Bytes);

  TTesselRemoteSessionInfoList Borrowing;
  // Item lives on the stack, so the list must not own it, or it would delete an object that was
  // never allocated with new.
  Borrowing.SetItemOwner(false);
  TTesselRemoteSessionInfo Item(1.0, 1.0, u"x");
  Borrowing.Add(&Item);
  TTesselRemoteSessionInfoList Refusing;
  // Ownership is part of what is written. A reader creates its items itself, and a list that did
  // not own them would leave them to nobody, so such input throws. The target keeps its state: no
  // items, and still the owner.
  EXPECT_THROW(ReadFrom(Refusing, Written(Borrowing)), ETesselPersistentError);
  EXPECT_EQ(Refusing.Count(), 0);
  EXPECT_TRUE(Refusing.GetItemOwner());
}

TEST_F(ServerInfoRecordTest, TheClassesAreKnownToTheRegistryAndAdmittedToResponses) {
  for (const TTesselClass* Class :
       {&TTesselRemoteSessionInfo::StaticClass(), &TTesselRemoteSessionInfoList::StaticClass(),
        &TTesselRemoteServerInfo::StaticClass()}) {
    SCOPED_TRACE(ToUtf8(Class->Name));
    // The pointers are compared, not just the names: the registry must hand out the very class
    // object that StaticClass gives. The admission to responses checked next is a separate list,
    // so a new record class needs both.
    EXPECT_EQ(ClassRegistry().GetClass(Class->Name), Class);
    EXPECT_TRUE(RemoteResponseClasses().ContainsClass(*Class));
  }
}

// --- Service 1 over the connection loop -------------------------------------------------------

class ServerInfoServiceTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { RegisterVELRemoteClasses(); }
  // With uvNone a login succeeds without a password check. The ID source is replaced before the
  // first login, so that GUID order equals login order, which the session list test relies on.
  ServerInfoServiceTest() {
    Server.SetVersion(RemoteProtocolVersion);
    Server.SetUserValidation(TTesselRemoteUserValidation::uvNone);
    Server.AddService(Service);
    CountSessionIDs(Server);
  }

  // Declared before the server and therefore destroyed after it. The server works with this very
  // object, as the test that changes Service after AddService shows.
  TTesselRemoteServerInfoService Service;
  TTesselRemoteServer Server;
};

TEST_F(ServerInfoServiceTest, TheServerInfoNamesTheMachineAndWhatTheHostSet) {
  TPipeConnection Connection(Server);
  TTesselRemoteClient Client(Connection.Pipe.ClientReader, Connection.Pipe.ClientWriter);
  ASSERT_EQ(Client.Login(RemoteProtocolVersion, u"anna", u""), TTesselRemoteReply::rrOk);
  std::unique_ptr<TTesselRemoteServerInfo> Info;
  ASSERT_EQ(Client.GetServerInfo(Info), TTesselRemoteReply::rrOk);
  ASSERT_NE(Info, nullptr);
  // Compared with SystemInfo() of the running machine, not with constants, so the test holds on
  // any hardware.
  EXPECT_EQ(Info->NumberOfProcessors(), SystemInfo().NumberOfProcessors());
  EXPECT_EQ(Info->ProcessorArchitecture(), SystemInfo().ProcessorArchitecture());
  EXPECT_EQ(Info->WindowsVersion(), SystemInfo().ProductName());
  EXPECT_TRUE(Info->ServerTimeStamp().IsEmpty()); // before the host set them
  EXPECT_EQ(Info->ServerVersion(), u"");

  // Set while the client is logged in: the service reads these values at each request, so the next
  // answer shows them without a new login.
  Service.SetServerVersion(u"6.0.173.12");
  Service.SetServerTimeStamp(TTesselDateTime::Create(2026, 3, 1, 8, 30, 0, 0));
  ASSERT_EQ(Client.GetServerInfo(Info), TTesselRemoteReply::rrOk);
  EXPECT_EQ(Info->ServerVersion(), u"6.0.173.12");
  EXPECT_EQ(Info->ServerTimeStamp().Value(),
            TTesselDateTime::Create(2026, 3, 1, 8, 30, 0, 0).Value());
}

TEST_F(ServerInfoServiceTest, TheSessionListHasEverySessionInTheMapsOrderWithoutPasswords) {
  TPipeConnection Connection(Server);
  TTesselRemoteClient Client(Connection.Pipe.ClientReader, Connection.Pipe.ClientWriter);
  ASSERT_EQ(Client.Login(RemoteProtocolVersion, u"anna", u"geheim"), TTesselRemoteReply::rrOk);
  std::unique_ptr<TTesselRemoteSessionInfoList> List;
  ASSERT_EQ(Client.GetSessionInfos(List), TTesselRemoteReply::rrOk);
  ASSERT_EQ(List->Count(), 1);
  EXPECT_EQ(List->GetItem(0)->UserName(), u"anna");
  EXPECT_EQ(List->GetItem(0)->Created(), List->GetItem(0)->LastAccessed()); // right after login

  // A second login on the same connection opens another session and leaves the first one in place,
  // hence two entries below.
  ASSERT_EQ(Client.Login(RemoteProtocolVersion, u"berta", u"kennwort"), TTesselRemoteReply::rrOk);
  ASSERT_EQ(Client.GetSessionInfos(List), TTesselRemoteReply::rrOk);
  ASSERT_EQ(List->Count(), 2);
  EXPECT_EQ(List->GetItem(0)->UserName(), u"anna"); // GUID 1 before GUID 2
  EXPECT_EQ(List->GetItem(1)->UserName(), u"berta");
  // Lock gives access to the live map until Unlock is called. An ASSERT in between could leave the
  // test with the lock held, so the check is an EXPECT. The last map entry is GUID 2, berta's
  // session.
  const TTesselRemoteSessionMap& Sessions = Server.SessionManager().Lock();
  EXPECT_EQ(List->GetItem(1)->Created(), Sessions.rbegin()->second->Created());
  Server.SessionManager().Unlock();
  // No password anywhere in what travelled.
  const std::vector<std::uint8_t> Sent = Connection.Pipe.ToClient().History();
  const TBytes Secret = WireString(u"kennwort");
  // Drops the 4-byte length prefix and keeps the 16 bytes of the eight UTF-16 units, so the
  // password would be found under other framing too.
  const TBytes Units(Secret.begin() + 4, Secret.end());
  EXPECT_EQ(std::search(Sent.begin(), Sent.end(), Units.begin(), Units.end()), Sent.end());
}

TEST_F(ServerInfoServiceTest, OtherMethodsAnswerNothing) {
  TPipeConnection Connection(Server);
  TTesselRemoteClient Client(Connection.Pipe.ClientReader, Connection.Pipe.ClientWriter);
  ASSERT_EQ(Client.Login(RemoteProtocolVersion, u"anna", u""), TTesselRemoteReply::rrOk);
  // An unknown method is no protocol error: the reply is rrOk and the response is empty, so a
  // client can tell only by the missing parameters. 65535 is the largest number the field can
  // hold.
  for (const std::uint16_t Method : {0, 3, 65535}) {
    SCOPED_TRACE(Method);
    const auto Request = TTesselRemoteClient::ServerInfoRequest(Method);
    TTesselRemoteResponse Response;
    ASSERT_EQ(Client.Call(*Request, Response), TTesselRemoteReply::rrOk);
    EXPECT_EQ(Response.ErrorCode(), 0);
    EXPECT_EQ(Response.ParamsQueue().Size(), 0);
  }
}

// --- Service 2 against a users workspace --------------------------------------------------------

class SessionServiceTest : public workspacetest::WorkspaceTest {
protected:
  static void SetUpTestSuite() {
    RegisterVELRemoteClasses();
    RegisterTesselRemoteUserWorkspaceClasses();
  }
  // A login with the workspace's profile read (and dropped).
  static TTesselRemoteReply Login(TTesselRemoteClient& AClient, UStringView AUser,
                                  UStringView APassword) {
    TTesselRemoteUserWorkspace Profile;
    return AClient.Login(RemoteProtocolVersion, AUser, APassword, &Profile);
  }
  // Anna and Fixed point into the workspace that moves into Users, so they may be used only while
  // Users lives.
  SessionServiceTest() {
    TWorkspaceBuilder B;
    B.Policies();
    B->SetPasswordProtection(Key.Open());
    B->SetFileName(FromUtf8(Temp.Path() + "/velora.users"));
    Anna = B.User(u"Anna");
    Anna->SetPassword(u"alt");
    // A marker value, so that a later stamp by the password change can be told from the initial
    // state.
    Anna->SetChangedBy(u"before");
    Anna->SetCanChangePassword(true);
    Fixed = B.User(u"Fixed");
    Fixed->SetPassword(u"fest");
    Fixed->SetCanChangePassword(false);
    Users = std::make_shared<TTesselRemoteUsersWorkspace>(std::move(B.WS), AdminPassword);
    // Building the users counts as a modification; clearing the mark leaves only the test's own
    // changes to be saved.
    Users->Workspace().SetModified(false);
    Server.SetVersion(RemoteProtocolVersion);
    Server.WorkspaceManager().SetWorkspace(Users);
    Server.AddService(Service);
    TTesselRemoteServerSettings Settings;
    // Some tests provoke refused logins on purpose; without zero delays each would hold up the
    // next login.
    Settings.FirstLoginDelay = 0;
    Settings.MaxLoginDelay = 0;
    Server.ApplySettings(Settings);
  }
  // Stopping the saver may still write the file. The destructor body runs before the members are
  // destroyed, so the temporary folder and the key still exist then.
  ~SessionServiceTest() override { Users->Workspace().StopBackgroundSaver(); }

  TTempFolder Temp;
  TTestKey Key;
  TVELFixedAdminPassword AdminPassword{u""};
  TTesselRemoteWorkspaceUser* Anna = nullptr;
  TTesselRemoteWorkspaceUser* Fixed = nullptr;
  std::shared_ptr<TTesselRemoteUsersWorkspace> Users;
  TTesselRemoteSessionService Service;
  TTesselRemoteServer Server;
};

TEST_F(SessionServiceTest, EachOutcomeOfThePasswordChange) {
  struct TCase {
    const char* Name;
    const char16_t* User;
    const char16_t* Password;
    const char16_t* Old;
    std::uint16_t Code;
    const char16_t* Message;
  };
  // The successful change has to come last: after it Anna's password is "neu", and the first case
  // could no longer log in with "alt". The cases also show that user names ignore case (ANNA finds
  // Anna) while passwords do not (Alt is not alt).
  const TCase Cases[] = {
      {"wrong old password", u"anna", u"alt", u"Alt", 1, u"Das alte Kennwort ist nicht korrekt"},
      {"may not change", u"Fixed", u"fest", u"fest", 3,
       u"Das Kennwort dieses Benutzers darf nicht ge\u00E4ndert werden"},
      {"done", u"ANNA", u"alt", u"alt", 0, u""},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TPipeConnection Connection(Server);
    TTesselRemoteClient Client(Connection.Pipe.ClientReader, Connection.Pipe.ClientWriter);
    ASSERT_EQ(Login(Client, Case.User, Case.Password), TTesselRemoteReply::rrOk);
    TTesselRemoteResponse Response;
    // A refused change is still rrOk on the protocol level; the reason is in the response's error
    // code and message.
    ASSERT_EQ(Client.ChangePassword(Case.Old, u"neu", Response), TTesselRemoteReply::rrOk);
    EXPECT_EQ(Response.ErrorCode(), Case.Code);
    EXPECT_EQ(ToUtf8(Response.ErrorMessage()), ToUtf8(Case.Message));
    EXPECT_EQ(Response.ParamsQueue().Size(), 0);
    // The next login shows which password holds now.
    const TTesselRemoteReply WithNew = Login(Client, Case.User, u"neu");
    // Compares two truths: the new password must log in exactly when the code was 0, so a refusal
    // that changed the password anyway would fail here.
    EXPECT_EQ(WithNew == TTesselRemoteReply::rrOk, Case.Code == 0);
  }
}

TEST_F(SessionServiceTest, AChangeIsStampedAndReachesTheFile) {
  // Taken before the login: the expected difference of 1 also says that logging in does not raise
  // the version.
  const std::int64_t Version = Users->Workspace().Version();
  TPipeConnection Connection(Server);
  TTesselRemoteClient Client(Connection.Pipe.ClientReader, Connection.Pipe.ClientWriter);
  ASSERT_EQ(Login(Client, u"anna", u"alt"), TTesselRemoteReply::rrOk);
  TTesselRemoteResponse Response;
  ASSERT_EQ(Client.ChangePassword(u"alt", u"neu", Response), TTesselRemoteReply::rrOk);
  ASSERT_EQ(Response.ErrorCode(), 0);
  EXPECT_EQ(Users->Workspace().Version(), Version + 1);
  EXPECT_EQ(Anna->ChangedBy(), u"anna");    // the session's name, as it logged in
  Users->Workspace().StopBackgroundSaver(); // runs the save still pending
  // Loads the file into a second workspace with the same key, so the check proves what was saved
  // and not what is in memory. The saver must have finished before that.
  TWorkspaceBuilder Read;
  Read->SetPasswordProtection(Key.Open());
  Read->LoadFromFile(Users->Workspace().FileName());
  EXPECT_TRUE(ValidateUser(*Read, u"Anna", u"neu"));
}

TEST_F(SessionServiceTest, ASessionWhoseUserIsGoneOrAServerWithoutWorkspaceAnswersError2) {
  Server.SetUserValidation(TTesselRemoteUserValidation::uvNone); // Berta is nobody here
  // The run without a workspace has to be second, because SetWorkspace(nullptr) is not undone.
  // Both runs give the same code and text, so a client cannot tell the two causes apart.
  for (const bool WithWorkspace : {true, false}) {
    SCOPED_TRACE(WithWorkspace);
    if (!WithWorkspace) {
      Server.WorkspaceManager().SetWorkspace(nullptr);
    }
    TPipeConnection Connection(Server);
    TTesselRemoteClient Client(Connection.Pipe.ClientReader, Connection.Pipe.ClientWriter);
    ASSERT_EQ(Login(Client, u"Berta", u""), TTesselRemoteReply::rrOk);
    TTesselRemoteResponse Response;
    ASSERT_EQ(Client.ChangePassword(u"", u"neu", Response), TTesselRemoteReply::rrOk);
    EXPECT_EQ(Response.ErrorCode(), 2);
    EXPECT_EQ(ToUtf8(Response.ErrorMessage()), "Benutzer Berta existiert nicht auf dem Server");
  }
  // Anna is still valid although the server dropped the workspace, because the fixture's Users
  // shares it.
  EXPECT_EQ(Anna->Password(), u"alt");
}

TEST_F(SessionServiceTest, OtherMethodsChangeNothing) {
  TPipeConnection Connection(Server);
  TTesselRemoteClient Client(Connection.Pipe.ClientReader, Connection.Pipe.ClientWriter);
  ASSERT_EQ(Login(Client, u"anna", u"alt"), TTesselRemoteReply::rrOk);
  const auto Request = TTesselRemoteClient::ChangePasswordRequest(u"alt", u"neu");
  // Everything but the method number is a valid change with the right old password, so a service
  // that ignored the number would change it.
  Request->SetID(2);
  TTesselRemoteResponse Response;
  ASSERT_EQ(Client.Call(*Request, Response), TTesselRemoteReply::rrOk);
  EXPECT_EQ(Response.ErrorCode(), 0);
  EXPECT_EQ(Anna->Password(), u"alt");
}

} // namespace
} // namespace velora::remotetest
