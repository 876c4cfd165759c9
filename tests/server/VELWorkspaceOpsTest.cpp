/*
 * Checks the server's operations on a workspace: loading at start, the default administrator,
 * password checks and changes, document searches and the pass that clears out removed entries.
 * Files are kept in a temporary folder, and several tests load what was written into a second
 * workspace to see what really reached the disk. Operations take the workspace by reference
 * together with a source for the installation password, so one workspace can be inspected directly
 * after each call. Log entries are captured where a warning or its wording matters.
 */
#include "WorkspaceTestSupport.h"

#include "ServerTestSupport.h"
#include "foundation/TesselSysDates.h"
#include "foundation/TesselSystemInfo.h"
#include "server/TesselRemoteWorkspaceOperations.h"

#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace velora::workspacetest {
namespace {

using ::testing::HasSubstr;
using TService = TVELPasswordService;

// Returns the same moment on each call, so a stamp set inside an operation can be compared with
// the time read after it.
class TFixedClock final : public TTesselClock {
public:
  std::int64_t UtcMilliseconds() const override { return 1700000000000; }
};

class WorkspaceOpsTest : public WorkspaceTest {
protected:
  // Takes the clock back after each test. A test hands over the address of a local clock, which
  // does not outlive the test body.
  ~WorkspaceOpsTest() override { SetClock(nullptr); }

  // Counts entries, not occurrences: an entry that mentions admin twice still adds one.
  static std::size_t WarningsIn(const TLogCapture& ALog) {
    std::size_t Result = 0;
    for (const std::string& Entry : ALog.Entries()) {
      Result += Entry.find("admin") != std::string::npos ? 1 : 0;
    }
    return Result;
  }

  TTempFolder Temp;
};

// --- Load at start and the default administrator -------------------------------------------------

TEST_F(WorkspaceOpsTest, TheDefaultAdministratorIsMadeOnlyWhenNoneIsThereAndAPasswordIsSet) {
  struct TCase {
    const char* Name;
    const char16_t* Existing; // nullptr: no user
    bool Enabled;
    bool Admin;
    const char16_t* Password;
    bool Made;
  };
  // The name decides, regardless of case and state. A disabled ADMIN blocks the creation and stays
  // disabled, while an administrator with another name does not prevent it. An empty installation
  // password means that no account is made.
  const TCase Cases[] = {
      {"an empty workspace", nullptr, true, false, u"init", true},
      {"no installation password", nullptr, true, false, u"", false},
      {"an administrator spelled otherwise", u"Admin", true, true, u"init", false},
      {"a disabled user of the name", u"ADMIN", false, false, u"init", false},
      {"another user only", u"anna", true, true, u"init", true},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TWorkspaceBuilder B;
    if (Case.Existing != nullptr) {
      TTesselRemoteWorkspaceUser* U = B.User(Case.Existing);
      U->SetEnabled(Case.Enabled);
      U->SetAdmin(Case.Admin);
    }
    // Also the index of the account to come, since a new user is appended; it is used for GetItem
    // below.
    const std::int32_t Before = B->Users().Count();
    TLogCapture Log(RemotingLogNamespace);
    EXPECT_EQ(CreateDefaultAdminUser(*B, Case.Password), Case.Made);
    EXPECT_EQ(B->Users().Count(), Before + (Case.Made ? 1 : 0));
    EXPECT_EQ(WarningsIn(Log), Case.Made ? 1u : 0u);
    // The message may name the account but must not contain the password, which is init in the
    // cases that create one.
    for (const std::string& Entry : Log.Entries()) {
      EXPECT_THAT(Entry, ::testing::StartsWith("WARNING"));
      EXPECT_THAT(Entry, ::testing::Not(HasSubstr("init")));
    }
    if (Case.Made) {
      const TTesselRemoteWorkspaceUser& Admin = *B->Users().GetItem(Before);
      EXPECT_EQ(Admin.Name(), u"admin");
      EXPECT_EQ(Admin.Password(), Case.Password);
      EXPECT_TRUE(Admin.IsAdmin());
      EXPECT_TRUE(Admin.Enabled());
      // The account starts without the right to change its own password.
      EXPECT_FALSE(Admin.CanChangePassword());
      EXPECT_EQ(Admin.UserType(), TVELUserType::utTeacher);
      EXPECT_EQ(Admin.Tenant(), nullptr);
      EXPECT_TRUE(ValidateUser(*B, u"ADMIN", Case.Password));
    }
  }
}

TEST_F(WorkspaceOpsTest, TheInstallationPasswordComesFromTheMachineRegistry) {
  TTestInstallation Installation;
  const TVELRegistryAdminPassword Source;
  EXPECT_EQ(Source.AdminPassword(), u"");
  // A number is stored under the name first; only a text counts as a password, so the result stays
  // empty.
  TTestInstallation::PutInteger(HKEY_LOCAL_MACHINE, u"Server", u"AdminPassword", 7);
  EXPECT_EQ(Source.AdminPassword(), u""); // not a text: no password
  TTestInstallation::PutString(HKEY_LOCAL_MACHINE, u"Server", u"AdminPassword", u"init");
  EXPECT_EQ(Source.AdminPassword(), u"init");
}

class LoadAtStartTest : public WorkspaceOpsTest {
protected:
  // Set before a test loads or saves. Each further workspace that reads the same users file opens
  // the same key.
  LoadAtStartTest() { B->SetPasswordProtection(Key.Open()); }

  UString DataFolder() const { return FromUtf8(Temp.Path() + "/data"); }
  UString UsersFile() const { return DataFolder() + u"/velora.users"; }

  TTestKey Key;
  TWorkspaceBuilder B;
};

TEST_F(LoadAtStartTest, AMissingFileGivesAnEmptyWorkspaceWithTheAdministrator) {
  const TVELFixedAdminPassword Password(u"init");
  TTesselRemoteWorkspaceOperations Operations(*B, Password);
  // Neither the data folder nor the users file has been created at this point, and this must not
  // count as an error.
  Operations.LoadAtStart(DataFolder(), UsersFile());
  EXPECT_EQ(B->RootFolder(), DataFolder());
  EXPECT_EQ(B->FileName(), UsersFile());
  ASSERT_EQ(B->Users().Count(), 1);
  EXPECT_TRUE(Operations.ValidateUser(u"admin", u"init"));
}

// Three workspaces stand for three starts with the same file. The first makes admin with init and
// saves the changed password own. The second reads that password unchanged, then deletes the
// account and saves. The third finds only anna and makes admin again with init.
TEST_F(LoadAtStartTest, ADeletedAdministratorComesBackAtTheNextStartWithTheInstallationPassword) {
  const TVELFixedAdminPassword Password(u"init");
  {
    TTesselRemoteWorkspaceOperations Operations(*B, Password);
    Operations.LoadAtStart(DataFolder(), UsersFile());
    // The administrator changes the password, and the file keeps it.
    B->Users().GetItem(0)->SetPassword(u"own");
    B.User(u"anna");
    B->SaveToFile();
  }
  {
    TWorkspaceBuilder Next;
    Next->SetPasswordProtection(Key.Open());
    TTesselRemoteWorkspaceOperations Operations(*Next, Password);
    Operations.LoadAtStart(DataFolder(), UsersFile());
    ASSERT_EQ(Next->Users().Count(), 2);
    EXPECT_TRUE(Operations.ValidateUser(u"admin", u"own")); // an account keeps its password
    // Removes the administrator, who was saved first; anna moves up to index 0.
    Next->Users().Delete(0);
    Next->SaveToFile();
  }
  TWorkspaceBuilder Third;
  Third->SetPasswordProtection(Key.Open());
  TTesselRemoteWorkspaceOperations Operations(*Third, Password);
  Operations.LoadAtStart(DataFolder(), UsersFile());
  ASSERT_EQ(Third->Users().Count(), 2);
  EXPECT_EQ(Third->Users().GetItem(0)->Name(), u"anna");
  EXPECT_TRUE(Operations.ValidateUser(u"admin", u"init"));
}

// A temporary file has the name of its target with a dot in front and .tmp behind. Only names that
// fit the users file or a plan file exactly may be deleted at start, because the folder can hold
// other files as well.
TEST_F(LoadAtStartTest, TemporaryFilesOfCutSavesGoAndAreLoggedNothingElseIsTouched) {
  const std::filesystem::path Data = ToUtf8(DataFolder());
  std::filesystem::create_directories(Data);
  const std::string Guid = "0b7e3a52-91c4-4d2e-8f1a-3c5d7e9f0a1b";
  // The third name belongs to a plan with empty prefix and extension: the hyphen and the dot
  // remain, which gives two dots before tmp.
  const std::vector<std::string> Ours = {".velora.users.tmp", ".Schuljahr-" + Guid + ".xml.tmp",
                                         ".-" + Guid + "..tmp"};
  // Each name misses the pattern in one respect: no ID, capital digits, no extension, an ID one
  // digit short, no leading dot, something after tmp, or a finished plan file.
  const std::vector<std::string> Others = {
      ".notes.txt.tmp",
      ".Schuljahr-0B7E3A52-91C4-4D2E-8F1A-3C5D7E9F0A1B.xml.tmp", // not the files' spelling
      ".Schuljahr-" + Guid + ".tmp",                             // no extension part
      ".Schuljahr-" + Guid.substr(1) + ".xml.tmp",
      "Schuljahr-" + Guid + ".xml.tmp",
      ".velora.users.tmp.old",
      "Schuljahr-" + Guid + ".xml"};
  for (const std::string& Name : Ours) {
    std::ofstream(Data / Name) << "cut";
  }
  for (const std::string& Name : Others) {
    std::ofstream(Data / Name) << "kept";
  }
  const TVELFixedAdminPassword Password(u"init");
  TTesselRemoteWorkspaceOperations Operations(*B, Password);
  TLogCapture Log(RemotingLogNamespace);
  Operations.LoadAtStart(DataFolder(), UsersFile());
  // Counts matching log entries over the three names, so the sum must be exactly three. An entry
  // for .velora.users.tmp.old would be counted as well, because its path begins with that of a
  // deleted file.
  std::size_t Logged = 0;
  for (const std::string& Name : Ours) {
    EXPECT_FALSE(std::filesystem::exists(Data / Name)) << Name;
    for (const std::string& Entry : Log.Entries()) {
      Logged += Entry.find((Data / Name).string()) != std::string::npos ? 1 : 0;
    }
  }
  EXPECT_EQ(Logged, Ours.size());
  for (const std::string& Name : Others) {
    EXPECT_TRUE(std::filesystem::exists(Data / Name)) << Name;
  }
}

TEST_F(LoadAtStartTest, ANewerDataFormatReachesTheCallerAndReleasesTheLock) {
  std::filesystem::create_directories(ToUtf8(DataFolder()));
  // The stream is a temporary object and closes at the end of the statement, so the file is
  // complete before it is loaded.
  std::ofstream(ToUtf8(UsersFile()))
      << Document("  <DataformatRelease>6.0.174</DataformatRelease>\n");
  const TVELFixedAdminPassword Password(u"init");
  TTesselRemoteWorkspaceOperations Operations(*B, Password);
  EXPECT_THROW(Operations.LoadAtStart(DataFolder(), UsersFile()), EDataFormatError);
  // The write lock is free again: a reader and a writer get in.
  EXPECT_FALSE(Operations.ValidateUser(u"admin", u"init"));
  // The failed load ended before an administrator was made. That is why the check above finds no
  // user and this call still creates one.
  EXPECT_TRUE(Operations.CreateDefaultAdminUser());
}

// --- ValidateUser -------------------------------------------------------------------------------

TEST_F(WorkspaceOpsTest, ValidateUserCases) {
  TWorkspaceBuilder B;
  TTesselRemoteWorkspaceTenant* Open = B.Tenant(u"Open");
  TTesselRemoteWorkspaceTenant* Closed = B.Tenant(u"Closed");
  Closed->SetEnabled(false);
  B.User(u"Anna")->SetPassword(u"Geheim");
  // Has no password; only the empty text is accepted for this account.
  B.User(u"Empty");
  TTesselRemoteWorkspaceUser* Off = B.User(u"Off");
  Off->SetPassword(u"x");
  Off->SetEnabled(false);
  B.User(u"InOpen", Open)->SetPassword(u"x");
  B.User(u"InClosed", Closed)->SetPassword(u"x");
  struct TCase {
    const char16_t* Name;
    const char16_t* Password;
    bool Valid;
  };
  // Names ignore case, passwords do not, and a trailing space counts. A correct password is not
  // enough if the user or the user's tenant is disabled. An unknown or empty name fails even with
  // an empty password.
  const TCase Cases[] = {
      {u"Anna", u"Geheim", true},   {u"aNNA", u"Geheim", true}, {u"Anna", u"geheim", false},
      {u"Anna", u"Geheim ", false}, {u"Anna", u"", false},      {u"Empty", u"", true},
      {u"Empty", u"x", false},      {u"Off", u"x", false},      {u"InOpen", u"x", true},
      {u"InClosed", u"x", false},   {u"Nobody", u"", false},    {u"", u"", false},
  };
  for (const TCase& Case : Cases) {
    EXPECT_EQ(ValidateUser(*B, Case.Name, Case.Password), Case.Valid)
        << ToUtf8(Case.Name) << " / " << ToUtf8(Case.Password);
  }
}

TEST_F(WorkspaceOpsTest, ValidationWaitsForAWriter) {
  TWorkspaceBuilder B;
  B.User(u"U");
  const TVELFixedAdminPassword Password(u"");
  const TTesselRemoteWorkspaceOperations Operations(*B, Password);
  std::atomic<bool> Done{false};
  // Held by this thread, so the check has to run in another one; here it would wait for itself.
  B->BeginWrite();
  std::thread Reader([&] {
    Operations.ValidateUser(u"U", u"");
    Done = true;
  });
  // Gives the reader time to reach the lock. On a slow machine the check below can pass too easily
  // but cannot fail wrongly, since the reader cannot finish before EndWrite.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(Done.load());
  B->EndWrite();
  // Must come after EndWrite, or both threads would wait for ever, and before the locals used by
  // the thread go out of scope.
  Reader.join();
  EXPECT_TRUE(Done.load());
}

// --- FindDocument -------------------------------------------------------------------------------

TEST_F(WorkspaceOpsTest, FindDocumentGivesCopiesOfRemovedDocumentsTooButNoFolders) {
  TWorkspaceBuilder B;
  B->SetRootFolder(u"/srv/data");
  TTesselRemoteWorkspaceFolder* F = B.Folder(B.Root(), u"F");
  TTesselRemoteWorkspaceDocument* D = B.Document(*B.Folder(*F, u"Sub"), u"D", u"P", u"xml");
  D->SetRemoved(true);
  const TVELFixedAdminPassword Password(u"");
  const TTesselRemoteWorkspaceOperations Operations(*B, Password);
  // The result holds ID, file name and removal mark as values, so a caller can use them without
  // touching the document again.
  const TVELFoundDocument Found = Operations.FindDocument(D->ID());
  EXPECT_TRUE(Found.Found);
  EXPECT_EQ(Found.ID, D->ID());
  EXPECT_TRUE(Found.Removed);
  EXPECT_EQ(Found.FileName, D->FileName());
  // The IDs of a folder and of the file space exist in the tree, but they do not count as
  // documents.
  EXPECT_FALSE(Operations.FindDocument(F->ID()).Found);
  EXPECT_FALSE(Operations.FindDocument(B.Root().ID()).Found);
}

// --- Password change ----------------------------------------------------------------------------

TEST_F(WorkspaceOpsTest, PasswordChangeOutcomesOfBothServices) {
  struct TCase {
    const char* Name;
    TService Service;
    const char16_t* SessionUser;
    const char16_t* Old;
    bool CanChange;
    std::uint16_t Code;
    const char16_t* Message;
  };
  // The same outcome has a different number in each service: a wrong old password is 1 for the
  // session and 3 for the workspace, while 3 for the session means that the user may not change
  // it. A code can only be read together with its service.
  const TCase Cases[] = {
      {"session: done", TService::psSession, u"ANNA", u"alt", true, 0, u""},
      {"session: wrong old password", TService::psSession, u"Anna", u"Alt", true, 1,
       u"Das alte Kennwort ist nicht korrekt"},
      {"session: unknown user", TService::psSession, u"Berta", u"alt", true, 2,
       u"Benutzer Berta existiert nicht auf dem Server"},
      {"session: may not change", TService::psSession, u"Anna", u"alt", false, 3,
       u"Das Kennwort dieses Benutzers darf nicht ge\u00E4ndert werden"},
      {"workspace: done", TService::psWorkspace, u"anna", u"alt", true, 0, u""},
      {"workspace: wrong old password", TService::psWorkspace, u"Anna", u"", true, 3,
       u"Das alte Kennwort ist nicht korrekt"},
      {"workspace: unknown user", TService::psWorkspace, u"Berta", u"alt", true, 4,
       u"Benutzer Berta existiert nicht auf dem Server"},
      {"workspace: may not change", TService::psWorkspace, u"Anna", u"alt", false, 6,
       u"Das Kennwort dieses Benutzers darf nicht ge\u00E4ndert werden"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TWorkspaceBuilder B;
    TTesselRemoteWorkspaceUser* Anna = B.User(u"Anna");
    Anna->SetPassword(u"alt");
    Anna->SetCanChangePassword(Case.CanChange);
    const TVELPasswordChangeResult Result =
        ChangePassword(*B, Case.Service, Case.SessionUser, Case.Old, u"neu");
    EXPECT_EQ(Result.ErrorCode, Case.Code);
    EXPECT_EQ(ToUtf8(Result.Message), ToUtf8(Case.Message));
    // Exactly one of the two passwords must work afterwards: the new one after code 0, the old one
    // after any failure.
    EXPECT_EQ(ValidateUser(*B, u"Anna", u"neu"), Case.Code == 0);
    EXPECT_EQ(ValidateUser(*B, u"Anna", u"alt"), Case.Code != 0);
  }
}

TEST_F(WorkspaceOpsTest, TheWorkspaceServiceStampsTheUserRaisesTheVersionAndSavesAtOnce) {
  const TFixedClock Clock;
  // Needed for the comparison of the change time below; with a running clock the two readings
  // could differ.
  SetClock(&Clock);
  TTestKey Key;
  TWorkspaceBuilder B;
  B->SetPasswordProtection(Key.Open());
  B->SetFileName(FromUtf8(Temp.Path() + "/velora.users"));
  TTesselRemoteWorkspaceUser* Anna = B.User(u"Anna");
  Anna->SetCanChangePassword(true);
  // A value the operation has to overwrite, so an untouched stamp would be noticed.
  Anna->SetChangedBy(u"before");
  const std::int64_t Version = B->Version();
  const TVELFixedAdminPassword Password(u"");
  TTesselRemoteWorkspaceOperations Operations(*B, Password);
  EXPECT_EQ(Operations.ChangePassword(TService::psWorkspace, u"anna", u"", u"neu").ErrorCode, 0);
  EXPECT_EQ(B->Version(), Version + 1);
  // The stamp keeps the name as the caller passed it, anna, and not the account's spelling Anna.
  EXPECT_EQ(Anna->ChangedBy(), u"anna");
  EXPECT_EQ(Anna->Changed(), TTesselSystemInfo::GetLocalTimeStamp());
  B->StopBackgroundSaver(); // runs the save still pending
  TWorkspaceBuilder Read;
  Read->SetPasswordProtection(Key.Open());
  Read->LoadFromFile(B->FileName());
  EXPECT_TRUE(ValidateUser(*Read, u"Anna", u"neu"));
}

// The counterpart to the test before: the workspace is marked as modified, but the version stays,
// no background saver is started and no file appears, although a file name is set.
TEST_F(WorkspaceOpsTest, TheSessionServiceChangesThePasswordInMemoryOnly) {
  TWorkspaceBuilder B;
  B->SetFileName(FromUtf8(Temp.Path() + "/velora.users"));
  TTesselRemoteWorkspaceUser* Anna = B.User(u"Anna");
  Anna->SetCanChangePassword(true);
  const std::int64_t Version = B->Version();
  EXPECT_EQ(ChangePassword(*B, TService::psSession, u"Anna", u"", u"neu").ErrorCode, 0);
  EXPECT_EQ(B->Version(), Version);
  EXPECT_TRUE(B->Modified());
  EXPECT_FALSE(B->BackgroundSaver());
  EXPECT_FALSE(std::filesystem::exists(Temp.Path() + "/velora.users"));
}

// --- The removal pass ---------------------------------------------------------------------------

class RemovalTest : public WorkspaceOpsTest {
protected:
  RemovalTest() { B->SetRootFolder(FromUtf8(Temp.Path())); }

  // A plan file for the document.
  static void Touch(const TTesselRemoteWorkspaceDocument& ADocument) {
    // Needs a document with a valid file name below the root folder; the content does not matter
    // to the tests.
    std::ofstream(ToUtf8(ADocument.FileName())) << "plan";
  }
  // May only be asked for a document that still exists. For one that the pass removes, a test has
  // to note the file name beforehand.
  static bool HasFile(const TTesselRemoteWorkspaceDocument& ADocument) {
    return std::filesystem::exists(ToUtf8(ADocument.FileName()));
  }
  // Runs one pass with a throwaway operations object; what it did is read from the workspace
  // itself.
  void Pass() {
    const TVELFixedAdminPassword Password(u"");
    TTesselRemoteWorkspaceOperations(*B, Password).ProcessRemovedFiles();
  }

  TWorkspaceBuilder B;
};

TEST_F(RemovalTest, ARemovedFolderTakesItsLiveDocumentAndItsFileWithIt) {
  TTesselRemoteWorkspaceFolder* Removed = B.Folder(B.Root(), u"Removed");
  // Only the folder is marked. The document in it and the one in its subfolder are live and still
  // have to go with it, including their files.
  Removed->SetRemoved(true);
  TTesselRemoteWorkspaceDocument* Live = B.Document(*Removed, u"Live", u"P", u"xml");
  TTesselRemoteWorkspaceDocument* Deep =
      B.Document(*B.Folder(*Removed, u"Sub"), u"Deep", u"Q", u"x");
  Touch(*Live);
  Touch(*Deep);
  // Copied now, because the pass destroys the documents and their pointers must not be used after
  // it.
  const std::string LiveFile = ToUtf8(Live->FileName());
  const std::string DeepFile = ToUtf8(Deep->FileName());
  TTesselRemoteWorkspaceFolder* Kept = B.Folder(B.Root(), u"Kept");
  TTesselRemoteWorkspaceDocument* Stays = B.Document(*Kept, u"Stays", u"S", u"xml");
  TTesselRemoteWorkspaceDocument* Goes = B.Document(*Kept, u"Goes", u"G", u"xml");
  Goes->SetRemoved(true);
  Touch(*Stays);
  Touch(*Goes);
  const std::string GoesFile = ToUtf8(Goes->FileName());
  // Building the tree has already set the mark. It is cleared here so that the check after the
  // pass shows the pass's own effect.
  B->SetModified(false);

  Pass();
  ASSERT_EQ(B.Root().Folders().Count(), 1);
  EXPECT_EQ(B.Root().Folders().GetItem(0), Kept);
  ASSERT_EQ(Kept->Documents().Count(), 1);
  EXPECT_EQ(Kept->Documents().GetItem(0), Stays);
  EXPECT_FALSE(std::filesystem::exists(LiveFile));
  EXPECT_FALSE(std::filesystem::exists(DeepFile));
  EXPECT_FALSE(std::filesystem::exists(GoesFile));
  EXPECT_TRUE(HasFile(*Stays));
  EXPECT_TRUE(B->Modified());
  // The pass only marks the workspace as modified; it does not start a save itself.
  EXPECT_FALSE(B->BackgroundSaver());
}

TEST_F(RemovalTest, EntriesGoWhenTheirFilesAreMissingOrCannotBeDeleted) {
  // No file is ever created for this one, which must not keep its entry alive.
  TTesselRemoteWorkspaceDocument* Missing = B.Document(B.Root(), u"Missing", u"M", u"xml");
  TTesselRemoteWorkspaceDocument* Stuck = B.Document(B.Root(), u"Stuck", u"S", u"xml");
  Missing->SetRemoved(true);
  Stuck->SetRemoved(true);
  // A folder in the file's place cannot be deleted as a file.
  std::filesystem::create_directories(ToUtf8(Stuck->FileName()));
  // Noted before the pass, since the entry and its document are gone afterwards.
  const std::string StuckFile = ToUtf8(Stuck->FileName());
  Pass();
  EXPECT_EQ(B.Root().Documents().Count(), 0);
  EXPECT_TRUE(std::filesystem::is_directory(StuckFile));
}

TEST_F(RemovalTest, ADocumentWithoutAValidFileNameNeverDeletesAFile) {
  // A naive join of the unsafe prefix would name this file in the data folder.
  TTesselRemoteWorkspaceDocument* Unsafe =
      B.Document(B.Root(), u"Unsafe", u"sub/../victim", u"xml");
  Unsafe->SetRemoved(true);
  // GUIDToString puts braces around the ID. Skipping the first character and taking 36, which is
  // 32 digits and 4 hyphens, leaves the bare ID; the loop then gives it the lower case used in
  // file names.
  UString Lower = GUIDToString(Unsafe->ID()).substr(1, 36);
  for (char16_t& C : Lower) {
    C = C >= u'A' && C <= u'F' ? static_cast<char16_t>(C - u'A' + u'a') : C;
  }
  // The path that sub/../victim leads to once the dots are resolved: the step into sub is
  // cancelled, and the file lies directly in the data folder.
  const std::string Victim = Temp.Path() + "/victim-" + ToUtf8(Lower) + ".xml";
  std::ofstream(Victim) << "another plan";
  EXPECT_TRUE(Unsafe->FileName().empty());
  Pass();
  EXPECT_EQ(B.Root().Documents().Count(), 0);
  EXPECT_TRUE(std::filesystem::exists(Victim));

  // Without a folder for the plan files no file is looked for at all.
  TWorkspaceBuilder NoRoot;
  TTesselRemoteWorkspaceDocument* Bare = NoRoot.Document(NoRoot.Root(), u"Bare", u"p", u"x");
  Bare->SetRemoved(true);
  // Taken while the document exists, because both the file made here and the check after the pass
  // need the name.
  const std::string BareName = ToUtf8(Bare->FileName());
  std::ofstream(BareName) << "not a plan of this workspace";
  const TVELFixedAdminPassword Password(u"");
  TTesselRemoteWorkspaceOperations(*NoRoot, Password).ProcessRemovedFiles();
  EXPECT_EQ(NoRoot.Root().Documents().Count(), 0);
  EXPECT_TRUE(std::filesystem::exists(BareName));
  // This file was not made in the temporary folder, so the test has to delete it itself.
  std::filesystem::remove(BareName);
}

} // namespace
} // namespace velora::workspacetest
