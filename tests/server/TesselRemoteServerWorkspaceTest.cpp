// Logins against a real users workspace: the validation and the profile that
// travels at login come from the workspace under its read lock.
#include "server/RemoteTestSupport.h"
#include "server/WorkspaceTestSupport.h"

#include "foundation/TesselIO.h"
#include "server/TesselRemoteUserWorkspaceCreator.h"
#include "server/TesselRemoteUsersWorkspace.h"

namespace velora::remotetest {
namespace {

using workspacetest::TWorkspaceBuilder;

// Builds a workspace with an enabled user, a disabled one and a single document, then hands it to
// the server's workspace manager. The expected profile is serialized from the builder's workspace
// before that workspace is moved into the users object, so the login reply is compared with bytes
// made without the server. The login tests talk through a pipe connection and then check the
// session count; the last test calls the workspace manager directly.
class RemoteWorkspaceLoginTest : public workspacetest::WorkspaceTest {
protected:
  RemoteWorkspaceLoginTest() {
    TWorkspaceBuilder B;
    B.Policies();
    TTesselRemoteWorkspaceUser* Anna = B.User(u"Anna");
    Anna->SetPassword(u"Geheim");
    TTesselRemoteWorkspaceUser* Off = B.User(u"Off");
    Off->SetPassword(u"x");
    Off->SetEnabled(false);
    TTesselRemoteWorkspaceFolder* Plans = B.Folder(B.Root(), u"Plans");
    B.Document(*Plans, u"Schuljahr", u"plan", u"vpl");
    B.Access(*Plans, Anna);
    Expected = ProfileBytes(*B, u"Anna");
    Users = std::make_shared<TTesselRemoteUsersWorkspace>(std::move(B.WS), AdminPassword);
    Server.SetVersion(RemoteProtocolVersion);
    Server.WorkspaceManager().SetWorkspace(Users);
  }

  static TBytes ProfileBytes(const TTesselRemoteWorkspace& AWorkspace, UStringView AName) {
    const auto Profile = TTesselRemoteUserWorkspaceCreator(AWorkspace).CreateProfile(AName);
    EXPECT_NE(Profile, nullptr);
    TTesselMemoryStream Stream;
    {
      TTesselStreamWriter Writer(Stream, 4096);
      Writer.WriteObjectProperties(Profile.get());
      // The bytes are copied from the stream's memory after this block, so whatever the writer
      // still buffers has to reach the stream first.
      Writer.FlushBuffer();
    }
    return TBytes(Stream.Memory(), Stream.Memory() + Stream.GetSize());
  }

  TVELFixedAdminPassword AdminPassword{u""};
  TBytes Expected;
  std::shared_ptr<TTesselRemoteUsersWorkspace> Users;
  TTesselRemoteServer Server; // validates by the workspace, as it does by default
};

TEST_F(RemoteWorkspaceLoginTest, AValidLoginGetsItsSessionAndTheUsersProfile) {
  TPipeConnection Connection(Server);
  // 18 fixed bytes precede the profile: a 0 byte, the 16 bytes of the session GUID and a 1 byte.
  // The GUID is taken from offset 1 of the reply itself, so the comparison covers its place and
  // length, not its value. The name is sent as anna although the workspace holds Anna.
  const TBytes Reply =
      Connection.Exchange(LoginBytes(u"6.0.173", u"anna", u"Geheim"), 18 + Expected.size());
  ASSERT_EQ(Reply.size(), 18 + Expected.size());
  EXPECT_EQ(ToHex(Reply), ToHex(Concat({{0}, WireGuid(GuidOf(Reply, 1)), {1}, Expected})));
  EXPECT_TRUE(Connection.Silent(20));
  EXPECT_EQ(Server.SessionManager().SessionCount(), 1);
}

TEST_F(RemoteWorkspaceLoginTest, TheWorkspaceRefusesWrongPasswordsAndDisabledUsers) {
  TTesselRemoteServerSettings Settings;
  Settings.FirstLoginDelay = 0;
  Settings.MaxLoginDelay = 0;
  Server.ApplySettings(Settings);
  TPipeConnection Connection(Server);
  // Each row fails for its own reason: geheim differs from Geheim only in case, Off sends the
  // right password but is disabled, and Nobody is no user of the workspace.
  const struct {
    const char16_t* User;
    const char16_t* Password;
  } Cases[] = {{u"Anna", u"geheim"}, {u"Off", u"x"}, {u"Nobody", u""}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(ToUtf8(Case.User));
    EXPECT_EQ(ToHex(Connection.Exchange(LoginBytes(u"6.0.173", Case.User, Case.Password), 1)),
              "01");
    // A refusal is the single byte 01; nothing may follow it, and the same connection then carries
    // the next attempt.
    EXPECT_TRUE(Connection.Silent(20));
  }
  EXPECT_EQ(Server.SessionManager().SessionCount(), 0);
}

TEST_F(RemoteWorkspaceLoginTest, TheManagerFindsDocumentsAndRunsTheRemovalPass) {
  const TTesselRemoteWorkspaceDocument* Document =
      Users->Workspace().FileSpace().Folders().GetItem(0)->Documents().GetItem(0);
  const TGUID ID = Document->ID();
  const TVELFoundDocument Found = Server.WorkspaceManager().FindDocument(ID);
  EXPECT_TRUE(Found.Found);
  EXPECT_EQ(Found.ID, ID);
  EXPECT_FALSE(Server.WorkspaceManager().FindDocument(TGUID{9, 9, 9, {}}).Found);
  Server.WorkspaceManager().GCTimerElapsed(); // nothing is removed: nothing goes
  EXPECT_TRUE(Server.WorkspaceManager().FindDocument(ID).Found);
}

} // namespace
} // namespace velora::remotetest
