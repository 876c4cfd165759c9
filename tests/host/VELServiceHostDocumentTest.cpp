// The wired services through the host: server information, and a plan edited
// by two clients whose accepted changes are in the file after the stop.
#include "server/StorageTestSupport.h"

#include "host/HostTestSupport.h"

#include "foundation/TesselFileSystem.h"
#include "model/VELLehrer.h"
#include "model/VELPlan.h"
#include "platform/HostInfo.h"
#include "platform/VersionData.h"
#include "server/TesselRemoteStorageService.h"

#include <filesystem>

namespace velora::hosttest {
namespace {

using platform::HKEY_LOCAL_MACHINE;

// "velora.users" in the data folder with one folder and one plan document.
TGUID WriteWorkspaceWithOnePlan(const std::string& ADataFolder) {
  // The GUID is kept as a value, since the builder is a local and goes with the return. The test
  // later finds the plan in the running host by this GUID alone.
  storagetest::TWorkspaceBuilder B;
  TTesselRemoteWorkspaceFolder* Plans = B.Folder(B.Root(), u"Plans");
  const TGUID ID = B.Document(*Plans, u"Schuljahr", u"plan", u"xml")->ID();
  // No host has run yet, so the data folder may not exist. create_directories makes missing
  // parents as well and accepts a folder that is already there.
  std::filesystem::create_directories(ADataFolder);
  // SaveToFile takes no name, so it has to be set before.
  B->SetFileName(FromUtf8(ADataFolder + "/velora.users"));
  B->SaveToFile();
  return ID;
}

// Fetches the server's document into a new plan. A refused open is reported without ending the
// test, and the caller still gets a plan, though not a usable one.
TTesselDataPtr<TVELPlan> OpenPlan(TTesselRemoteClient& AClient, const TGUID& AnID) {
  auto Plan = TVELPlan::Create();
  const TTesselRemoteServiceAnswer Answer = RemoteOpenDocument(AClient, AnID, *Plan);
  EXPECT_TRUE(Answer.Ok()) << Answer.ErrorCode << " " << ToUtf8(Answer.ErrorMessage);
  // Activated only after the content has arrived, so that the log holds the caller's later edits
  // and not the load.
  Plan->ChangeLog().Activate();
  return Plan;
}

// The teacher gets its code before it enters the list; release() then leaves its ownership to the
// list.
void AddTeacher(TVELPlan& APlan, UStringView ACode) {
  auto Teacher = TVELLehrer::Create(&APlan);
  Teacher->SetKuerzel(ACode);
  APlan.Lehrer().Add(Teacher.release());
}

class ServiceHostDocumentTest : public ::testing::Test {
protected:
  ServiceHostDocumentTest() { storagetest::RegisterStorageTestClasses(); }

  // An administrator's session for one scope. The login is checked with EXPECT because
  // GoogleTest's ASSERT macros return from the function and cannot stand in a constructor.
  struct TClient {
    TClient(std::uint16_t APort, UStringView APassword) : Client(u"127.0.0.1", APort) {
      TTesselRemoteUserWorkspace Profile;
      EXPECT_EQ(Client.Login(RemoteProtocolVersion, u"admin", APassword, &Profile),
                TTesselRemoteReply::rrOk);
    }
    TTesselTCPRemoteClient Client;
  };

  // The hosts are locals of the test bodies, so they are gone before the installation is taken
  // down.
  THostInstallation Installation;
};

TEST_F(ServiceHostDocumentTest, ServerInfoNamesTheProductVersionAndTheProgramsTimeStamp) {
  struct TCase {
    const char16_t* Registered; // HKLM Server "ProductVersion"
    UString Expected;
  };
  const platform::TVersionData& Build = platform::ProgramVersionData();
  UString BuildVersion;
  for (int I = 0; I < 4; ++I) {
    BuildVersion += (I > 0 ? u"." : u"") + FromUtf8(std::to_string(Build.ProductVersion[I]));
  }
  // The case without a registered value has to come first. Nothing in the loop takes the
  // registered version back, so in the other order the nullptr case would still find 6.0.173.42.
  const TCase Cases[] = {{nullptr, BuildVersion}, {u"6.0.173.42", u"6.0.173.42"}};
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(ToUtf8(Case.Expected));
    if (Case.Registered != nullptr) {
      TTestInstallation::PutString(HKEY_LOCAL_MACHINE, u"Server", u"ProductVersion",
                                   Case.Registered);
    }
    TVELServiceHost Host(Installation.Options());
    Host.Start();
    // Declared after Host, so the client is destroyed before the server it talks to.
    TClient Admin(Host.TCPPort(), FromUtf8(Installation.AdminPassword()));
    std::unique_ptr<TTesselRemoteServerInfo> Info;
    ASSERT_EQ(Admin.Client.GetServerInfo(Info), TTesselRemoteReply::rrOk);
    ASSERT_NE(Info, nullptr);
    EXPECT_EQ(ToUtf8(Info->ServerVersion()), ToUtf8(Case.Expected));
    EXPECT_EQ(Info->ServerTimeStamp().Value(),
              TTesselFileSystem::GetLastWriteTime(FromUtf8(platform::ExecutablePath())));
    std::unique_ptr<TTesselRemoteSessionInfoList> Sessions;
    ASSERT_EQ(Admin.Client.GetSessionInfos(Sessions), TTesselRemoteReply::rrOk);
    // The host is new in each pass, so a session of the pass before cannot be counted here.
    ASSERT_EQ(Sessions->Count(), 1);
    EXPECT_EQ(Sessions->GetItem(0)->UserName(), u"admin");
  }
}

TEST_F(ServiceHostDocumentTest, TwoClientsEditOnePlanAndTheStopWritesItToItsFile) {
  const TGUID PlanID = WriteWorkspaceWithOnePlan(Installation.EmbeddedDataFolder());
  // A workspace file without "admin": the password comes from the installation.
  std::ofstream(Installation.PasswordFile()) << "Geheim\n";
  std::filesystem::permissions(Installation.PasswordFile(),
                               std::filesystem::perms::owner_read |
                                   std::filesystem::perms::owner_write);
  std::string FileName;
  {
    TVELServiceHost Host(Installation.Options());
    Host.Start();
    // The path is asked of the server, and kept outside the block because it is needed once the
    // host is gone.
    FileName = ToUtf8(Host.Server().WorkspaceManager().FindDocument(PlanID).FileName);
    ASSERT_FALSE(FileName.empty());
    TClient First(Host.TCPPort(), u"Geheim");
    TClient Second(Host.TCPPort(), u"Geheim");
    auto FirstPlan = OpenPlan(First.Client, PlanID);
    // Both plans are opened before the edit. The second therefore starts without the teacher and
    // can only get it through the playback below.
    auto SecondPlan = OpenPlan(Second.Client, PlanID);

    AddTeacher(*FirstPlan, u"MUE");
    TTesselDataChangeLog Pending;
    ASSERT_TRUE(
        RemoteApplyDocumentChanges(First.Client, PlanID, FirstPlan->ChangeLog(), Pending).Ok());
    ASSERT_TRUE(RemoteGetDocumentChanges(Second.Client, PlanID, Pending).Ok());
    ASSERT_TRUE(SecondPlan->Playback(Pending, u"admin"));
    ASSERT_EQ(SecondPlan->Lehrer().Count(), 1);
    EXPECT_EQ(SecondPlan->Lehrer().GetItem(0)->Kuerzel(), u"MUE");
    First.Client.Close();
    Second.Client.Close();
    // Nothing in the test asks for a save before this.
    Host.Stop();
    EXPECT_TRUE(std::filesystem::exists(FileName));
  }
  auto Saved = TVELPlan::Create();
  Saved->LoadFromFile(FromUtf8(FileName));
  ASSERT_EQ(Saved->Lehrer().Count(), 1);
  EXPECT_EQ(Saved->Lehrer().GetItem(0)->Kuerzel(), u"MUE");
}

TEST_F(ServiceHostDocumentTest, TheBackupCollectorRunsOnTheDataFolderWhileStarted) {
  TVELServiceHost Host(Installation.Options());
  // Asked before Start: folder and lifetime are already set by the construction, while the
  // collector itself is still idle.
  EXPECT_EQ(ToUtf8(Host.BackupCollector().WorkspaceFolder()), Installation.EmbeddedDataFolder());
  EXPECT_EQ(Host.BackupCollector().BackupLifetime(), 30u);
  EXPECT_FALSE(Host.BackupCollector().IsActive());
  Host.Start();
  EXPECT_TRUE(Host.BackupCollector().IsActive());
  Host.Stop();
  EXPECT_FALSE(Host.BackupCollector().IsActive());
}

} // namespace
} // namespace velora::hosttest
