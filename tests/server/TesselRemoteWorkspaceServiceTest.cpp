// The change-log caches and the workspace service: per-session logs, their
// overfill, and the five methods over the pipe with the rights the server
// checks itself.
#include "server/StorageTestSupport.h"

#include "server/TesselRemoteStorageChangeLogCache.h"
#include "server/TesselRemoteWorkspaceService.h"

#include <chrono>
#include <filesystem>

namespace velora::storagetest {
namespace {

// --- Change-log cache --------------------------------------------------------------------------

class ChangeLogCacheTest : public StorageTest {
protected:
  // The log is activated before the tenant is made and renamed, so both edits are recorded. The
  // tests use these recorded operations as their source of changes; activated after the edits, the
  // log would miss them.
  ChangeLogCacheTest() {
    Journal->ChangeLog().Activate();
    TTesselRemoteWorkspaceTenant* Tenant = Builder.Tenant(u"Nord");
    Tenant->SetName(u"Nord 2");
  }
  // The number becomes the session's Guid and has to differ between sessions that are to have logs
  // of their own. The user name matters only where a test withholds changes by name.
  static TTesselRemoteSession NewSession(std::uint8_t AnID, UStringView AUser) {
    return TTesselRemoteSession(workspacetest::Guid(AnID), UString(AUser), u"",
                                std::chrono::steady_clock::now());
  }
  static std::int32_t Operations(TTesselRemoteStorageChangeLogCache& ACache,
                                 const TTesselRemoteSession& ASession) {
    return ACache.GetLog(ASession).OperationCount();
  }

  TWorkspaceBuilder Builder;
  // Initialised from Builder, so it has to stay declared after it. The builder is a member too,
  // which keeps the workspace reachable for the whole test.
  TTesselRemoteWorkspace* Journal = Builder.Get();
  TTesselRemoteStorageChangeLogCache Cache;
  TTesselRemoteSession Anna = NewSession(101, u"anna");
  TTesselRemoteSession Bert = NewSession(102, u"bert");
  TTesselRemoteSession Chef = NewSession(103, u"chef");
};

TEST_F(ChangeLogCacheTest, ChangesReachEveryOtherSessionOnce) {
  const TTesselDataChangeLog& Changes = Journal->ChangeLog();
  ASSERT_GT(Changes.OperationCount(), 0);
  // The three logs are made first, so that the cache has somewhere to put the changes when they
  // are handed round.
  for (const TTesselRemoteSession* Session : {&Anna, &Bert, &Chef}) {
    Cache.InitLog(*Session);
  }
  Cache.AddLogToOtherSessions(Anna, Changes);
  // Anna is named as the source, so her own changes do not come back to her, while the other two
  // each hold the full number of operations.
  EXPECT_EQ(Operations(Cache, Anna), 0);
  EXPECT_EQ(Operations(Cache, Bert), Changes.OperationCount());
  EXPECT_EQ(Operations(Cache, Chef), Changes.OperationCount());

  // Taking a log hands it out whole and empties it, in the bytes of the
  // log's own compressed form.
  TTesselMemoryStream Own;
  // Saved before the take, because taking empties the log and the expected bytes could not be had
  // from it afterwards.
  Cache.GetLog(Bert).SaveToZipStream(Own);
  TTesselMemoryStream Form;
  ASSERT_TRUE(Cache.TakeLog(Bert, Form, false));
  EXPECT_EQ(workspacetest::TextOf(Form), workspacetest::TextOf(Own));
  TTesselDataChangeLog Read;
  // The stream has been written to, so it is set back to the start before the log is read from it.
  Form.SetPosition(0);
  Read.LoadFromZipStream(Form);
  EXPECT_EQ(Read.OperationCount(), Changes.OperationCount());
  EXPECT_EQ(Operations(Cache, Bert), 0);

  // Clearing empties the logs but does not remove them: Chef's count falls to 0, yet the cache
  // still holds three logs.
  Cache.ClearLogFromAllSession();
  EXPECT_EQ(Operations(Cache, Chef), 0);
  EXPECT_EQ(Cache.Count(), 3);

  // The same change taken by two sessions: the same bytes; an empty log
  // taken after it: its own.
  Cache.AddLogToOtherSessions(Anna, Changes);
  for (const TTesselRemoteSession* Session : {&Bert, &Chef}) {
    TTesselMemoryStream Taken;
    ASSERT_TRUE(Cache.TakeLog(*Session, Taken, false));
    // Own dates from the first round. The same changes added to a log that was emptied in between
    // must give the same bytes again, so nothing of the earlier round may linger.
    EXPECT_EQ(workspacetest::TextOf(Taken), workspacetest::TextOf(Own));
  }
  TTesselMemoryStream EmptyOwn;
  // The loop has already taken Chef's log, so this saves an empty one for comparison. A take that
  // handed out the bytes of the previous change again would fail here.
  Cache.GetLog(Chef).SaveToZipStream(EmptyOwn);
  TTesselMemoryStream Empty;
  ASSERT_TRUE(Cache.TakeLog(Chef, Empty, false));
  EXPECT_EQ(workspacetest::TextOf(Empty), workspacetest::TextOf(EmptyOwn));
}

TEST_F(ChangeLogCacheTest, LogsComeAndGoWithTheirSessions) {
  EXPECT_FALSE(Cache.ExistsLog(Anna));
  TTesselMemoryStream Form;
  // No log was made for Anna, and false forbids making one: the take reports failure and leaves
  // the stream at size 0, so the same stream serves the next call.
  EXPECT_FALSE(Cache.TakeLog(Anna, Form, false));
  EXPECT_EQ(Form.GetSize(), 0);
  EXPECT_TRUE(Cache.TakeLog(Anna, Form, true)); // made on the way: an empty log
  EXPECT_TRUE(Cache.ExistsLog(Anna));
  // Anna's log already exists here, made by the take above. InitLog is still allowed and returns a
  // log with the standard limit.
  EXPECT_EQ(Cache.InitLog(Anna).OperationLimit(), 100000);
  Cache.FreeLog(Anna);
  Cache.FreeLog(Anna); // nothing to free any more
  EXPECT_FALSE(Cache.ExistsLog(Anna));
  Cache.ClearLog(Bert); // makes an empty one
  EXPECT_TRUE(Cache.ExistsLog(Bert));
}

TEST_F(ChangeLogCacheTest, AnOverfilledLogStaysEmptyUntilFetched) {
  for (const TTesselRemoteSession* Session : {&Anna, &Bert, &Chef}) {
    Cache.InitLog(*Session);
  }
  // A source past the limit overfills the others.
  TTesselDataChangeLog Big;
  Big.Add(&Journal->ChangeLog());
  // The limit is set one below the size of the source: with 5 operations it would be 4, so a
  // single add is enough to pass it. Chef keeps the standard limit and takes the same source
  // without overfilling.
  Cache.GetLog(Bert).SetOperationLimit(Big.OperationCount() - 1);
  Cache.AddLogToOtherSessions(Anna, Big);
  EXPECT_TRUE(Cache.GetLog(Bert).Overfilled());
  // An overfilled log drops its operations instead of keeping the part that would have fitted, so
  // a reader can't mistake a fragment for the whole.
  EXPECT_EQ(Operations(Cache, Bert), 0);
  EXPECT_FALSE(Cache.GetLog(Chef).Overfilled());

  // More changes keep it overfilled; fetching clears the mark.
  Cache.AddLogToOtherSessions(Anna, Big);
  EXPECT_TRUE(Cache.GetLog(Bert).Overfilled());
  TTesselMemoryStream Form;
  ASSERT_TRUE(Cache.TakeLog(Bert, Form, false));
  TTesselDataChangeLog Read;
  Form.SetPosition(0);
  Read.LoadFromZipStream(Form);
  // The mark is part of the saved form, so the receiver sees it although the server's log has been
  // reset by the take.
  EXPECT_TRUE(Read.Overfilled());
  EXPECT_FALSE(Cache.GetLog(Bert).Overfilled());

  // The session passed in is the one left out. Anna was the source of both adds and Bert's mark
  // was cleared by the take, so both marks expected below can only come from this call.
  Cache.MarkOtherSessionsOverfilled(&Chef);
  EXPECT_TRUE(Cache.GetLog(Anna).Overfilled());
  EXPECT_TRUE(Cache.GetLog(Bert).Overfilled());
  EXPECT_FALSE(Cache.GetLog(Chef).Overfilled());
}

TEST_F(ChangeLogCacheTest, WithheldUsersGetAnOverfilledLogInstead) {
  for (const TTesselRemoteSession* Session : {&Anna, &Bert, &Chef}) {
    Cache.InitLog(*Session);
  }
  // The function is asked by user name, and true withholds the operations. Bert then gets the
  // overfilled mark, which tells him that he missed something without showing what; Chef gets the
  // operations themselves.
  Cache.AddLogToOtherSessions(Anna, Journal->ChangeLog(),
                              [](UStringView AUserName) { return AUserName == u"bert"; });
  EXPECT_TRUE(Cache.GetLog(Bert).Overfilled());
  EXPECT_EQ(Operations(Cache, Chef), Journal->ChangeLog().OperationCount());
}

// --- Workspace service ---------------------------------------------------------------------

constexpr char16_t CreateDocuments[] = u"velora.Folder.CreateDocuments";
constexpr char16_t FolderConfig[] = u"velora.Folder.Config";
constexpr char16_t DocumentDelete[] = u"velora.Document.Delete";
constexpr char16_t DocumentConfig[] = u"velora.Document.Config";

// Fills the builder and returns it, so that the fixture can call this while initialising its Site
// member. The tests rely on the contents: one administrator, one user who may change her password
// and one who may not, one document in Plans, one subfolder and one tenant.
TWorkspaceBuilder& BuildWorkspace(TWorkspaceBuilder& B) {
  B.Policies();
  TTesselRemoteWorkspaceUser* Chef = B.User(u"Chef");
  Chef->SetPassword(u"boss");
  Chef->SetAdmin(true);
  TTesselRemoteWorkspaceUser* Anna = B.User(u"Anna");
  Anna->SetPassword(u"geheim");
  Anna->SetCanChangePassword(true);
  TTesselRemoteWorkspaceUser* Bert = B.User(u"Bert");
  Bert->SetPassword(u"fest");
  Bert->SetCanChangePassword(false);
  TTesselRemoteWorkspaceFolder* Plans = B.Folder(B.Root(), u"Plans");
  B.Document(*Plans, u"Schuljahr", u"plan", u"vpl");
  TTesselRemoteWorkspaceFolder* Archive = B.Folder(*Plans, u"Archiv");
  // In the cases below a right given as 2 lets the change through and one given as 1 refuses it.
  // Anna may thus add and configure documents in Plans, but neither configure the folder nor
  // delete its documents.
  B.Access(*Plans, Anna,
           {{CreateDocuments, 2}, {FolderConfig, 1}, {DocumentDelete, 1}, {DocumentConfig, 2}});
  // The subfolder has an entry of its own that differs from its parent's: FolderConfig is 1 on
  // Plans and 2 here, so Anna may rename Archiv but not Plans.
  B.Access(*Archive, Anna, {{FolderConfig, 2}});
  B.Tenant(u"Nord");
  return B;
}

class WorkspaceServiceTest : public StorageTest {
protected:
  WorkspaceServiceTest() {
    // Saves go to a file of the test's own, its passwords under a key of its own.
    Site.Workspace().SetFileName(FromUtf8(Key.Folder.Path() + "/velora.users"));
    Site.Workspace().SetPasswordProtection(Key.Open());
    // The service is added before a test logs anyone in, since sessions get their workspace log at
    // login.
    Site.Server.AddService(*Service);
  }

  // A client's copy of the workspace, journaling from now on.
  TTesselDataPtr<TTesselRemoteWorkspace> Fetch(TTesselRemoteClient& AClient) {
    auto Copy = TTesselRemoteWorkspace::Create();
    // EXPECT rather than ASSERT, because ASSERT macros return without a value and cannot be used
    // in a function that returns one.
    EXPECT_TRUE(RemoteGetWorkspace(AClient, *Copy).Ok());
    // Activated only after the copy is filled, so the log holds just the edits a test makes and
    // can be sent as it is.
    Copy->ChangeLog().Activate();
    return Copy;
  }
  // Finds the folder by position, not by name, so it still works after a test has renamed it, on
  // the server as well as in a copy.
  static TTesselRemoteWorkspaceFolder* PlansOf(const TTesselRemoteWorkspace& AWorkspace) {
    return AWorkspace.FileSpace().Folders().GetItem(0);
  }
  std::int32_t ServerDocuments() const { return PlansOf(Site.Workspace())->Documents().Count(); }

  // Members are destroyed in reverse order: Site goes first, while the key folder, the service and
  // the builder it uses still exist. Builder must also precede Site, whose initialiser fills it.
  workspacetest::TTestKey Key;
  TTesselRemoteService::TPtr<TTesselRemoteWorkspaceService> Service =
      TTesselRemoteService::Create<TTesselRemoteWorkspaceService>();
  TWorkspaceBuilder Builder;
  TWorkspaceSite Site{BuildWorkspace(Builder)};
};

TEST_F(WorkspaceServiceTest, SessionsHaveAWorkspaceLogFromLoginToLogoff) {
  {
    TLoggedInClient Anna(Site.Server, u"anna", u"geheim");
    ASSERT_EQ(Anna.LoginReply, TTesselRemoteReply::rrOk);
    // The login alone has made the log; the client has not yet asked for the workspace or its
    // changes.
    EXPECT_EQ(Service->StorageChangeLogCache().Count(), 1);
    TTesselDataChangeLog Pending;
    EXPECT_TRUE(RemoteGetWorkspaceChanges(Anna.Client, Pending).Ok());
    EXPECT_EQ(Pending.OperationCount(), 0);
    EXPECT_EQ(Anna.Client.Logoff(), TTesselRemoteReply::rrOk);
  }
  EXPECT_EQ(Service->StorageChangeLogCache().Count(), 0);
}

TEST_F(WorkspaceServiceTest, ChangesOfOneSessionReachTheOthers) {
  TLoggedInClient Chef(Site.Server, u"chef", u"boss");
  TLoggedInClient Anna(Site.Server, u"Anna", u"geheim");
  auto ChefCopy = Fetch(Chef.Client);
  // Both copies are fetched before the edit, so Anna's is out of date afterwards and only the
  // playback of her pending changes can bring it level.
  auto AnnaCopy = Fetch(Anna.Client);

  // The administrator renames a folder and adds a document.
  PlansOf(*ChefCopy)->SetName(u"Pl\u00E4ne");
  auto Document = TTesselRemoteWorkspaceDocument::Create(ChefCopy.get());
  Document->SetName(u"Neu");
  // release() hands the document over to the list, which owns it from here on.
  PlansOf(*ChefCopy)->Documents().Add(Document.release());
  TTesselDataChangeLog Own;
  ASSERT_TRUE(RemoteApplyWorkspaceChanges(Chef.Client, ChefCopy->ChangeLog(), Own).Ok());
  // The call also returns what is pending for the caller. Chef's own changes are not among it, so
  // nothing comes back.
  EXPECT_EQ(Own.OperationCount(), 0);
  EXPECT_EQ(PlansOf(Site.Workspace())->Name(), u"Pl\u00E4ne");
  EXPECT_EQ(ServerDocuments(), 2);
  // This is the name as used for the login, not the account's own spelling "Chef".
  EXPECT_EQ(PlansOf(Site.Workspace())->ChangedBy(), u"chef");

  TTesselDataChangeLog Pending;
  ASSERT_TRUE(RemoteGetWorkspaceChanges(Anna.Client, Pending).Ok());
  // Sending the changes has not emptied the log of Chef's copy, so its count can still be compared
  // with what Anna receives.
  EXPECT_EQ(Pending.OperationCount(), ChefCopy->ChangeLog().OperationCount());
  ASSERT_TRUE(Pending.Playback(*AnnaCopy, u"chef"));
  EXPECT_EQ(PlansOf(*AnnaCopy)->Name(), u"Pl\u00E4ne");
  EXPECT_EQ(PlansOf(*AnnaCopy)->Documents().Count(), 2);
  // Fetching emptied Anna's log on the server. Pending is reused on purpose: the answer replaces
  // its contents rather than adding to them.
  ASSERT_TRUE(RemoteGetWorkspaceChanges(Anna.Client, Pending).Ok());
  EXPECT_EQ(Pending.OperationCount(), 0);
}

TEST_F(WorkspaceServiceTest, OthersReceiveTheWorkspaceWithoutPasswords) {
  TLoggedInClient Chef(Site.Server, u"chef", u"boss");
  TLoggedInClient Anna(Site.Server, u"anna", u"geheim");
  auto ChefCopy = Fetch(Chef.Client);
  auto AnnaCopy = Fetch(Anna.Client);
  EXPECT_EQ(ChefCopy->Users().Find(u"Bert")->Password(), u"fest");
  for (std::int32_t I = 0; I < AnnaCopy->Users().Count(); ++I) {
    EXPECT_EQ(AnnaCopy->Users().GetItem(I)->Password(), u"");
  }
  // The passwords are left out only of what is sent to Anna; the server's own workspace must keep
  // them.
  EXPECT_EQ(Site.Workspace().Users().Find(u"Bert")->Password(), u"fest");

  // A change of a user reaches a non-administrator only as an overfilled log.
  TLoggedInClient Chef2(Site.Server, u"chef", u"boss");
  ChefCopy->Users().Find(u"Bert")->SetRemark(u"Mathe");
  TTesselDataChangeLog Own;
  ASSERT_TRUE(RemoteApplyWorkspaceChanges(Chef.Client, ChefCopy->ChangeLog(), Own).Ok());
  TTesselDataChangeLog Pending;
  ASSERT_TRUE(RemoteGetWorkspaceChanges(Anna.Client, Pending).Ok());
  EXPECT_TRUE(Pending.Overfilled());
  ASSERT_TRUE(RemoteGetWorkspaceChanges(Chef2.Client, Pending).Ok());
  EXPECT_FALSE(Pending.Overfilled());
  // Chef2 is a second session of the same administrator. Logs belong to sessions, not users, so it
  // gets the change made in the first one, and a single SetRemark is one operation.
  EXPECT_EQ(Pending.OperationCount(), 1);
}

TEST_F(WorkspaceServiceTest, ANonAdministratorChangesOnlyWhatItsRightsAllow) {
  TLoggedInClient Anna(Site.Server, u"anna", u"geheim");
  const struct {
    const char* Name;
    void (*Change)(TTesselRemoteWorkspace& AWorkspace);
    // 0 means that the change is applied, 2 that it is refused. Applied changes stay on the server
    // for the cases that follow.
    std::uint16_t ErrorCode;
  } Cases[] = {
      {"a document where documents may be made",
       [](TTesselRemoteWorkspace& W) {
         auto Document = TTesselRemoteWorkspaceDocument::Create(&W);
         Document->SetName(u"Anna 1");
         PlansOf(W)->Documents().Add(Document.release());
       },
       0},
      {"a subfolder without the right",
       [](TTesselRemoteWorkspace& W) {
         auto Folder = TTesselRemoteWorkspaceFolder::Create(&W);
         Folder->SetName(u"Eigenes");
         PlansOf(W)->Folders().Add(Folder.release());
       },
       2},
      {"a folder configured without the right",
       [](TTesselRemoteWorkspace& W) { PlansOf(W)->SetName(u"Meins"); }, 2},
      {"a subfolder configured with the right",
       [](TTesselRemoteWorkspace& W) { PlansOf(W)->Folders().GetItem(0)->SetName(u"Alt"); }, 0},
      {"a subfolder's tenant set",
       [](TTesselRemoteWorkspace& W) {
         // Anna may configure this subfolder, as the rename before shows, but that right does not
         // extend to its tenant.
         PlansOf(W)->Folders().GetItem(0)->SetTenant(W.Tenants().GetItem(0));
       },
       2},
      {"a document configured with the right",
       [](TTesselRemoteWorkspace& W) {
         // Configuring this document is allowed, yet the next case may not mark the same document
         // removed: that needs the delete right, which is 1 here.
         PlansOf(W)->Documents().GetItem(0)->SetDescription(u"2024/25");
       },
       0},
      {"a document marked removed without the delete right",
       [](TTesselRemoteWorkspace& W) { PlansOf(W)->Documents().GetItem(0)->SetRemoved(true); }, 2},
      {"a document deleted without the right",
       [](TTesselRemoteWorkspace& W) { PlansOf(W)->Documents().Delete(0); }, 2},
      {"a user changed", [](TTesselRemoteWorkspace& W) { W.Users().Find(u"Anna")->SetAdmin(true); },
       2},
      {"a tenant made",
       [](TTesselRemoteWorkspace& W) {
         auto Tenant = TTesselRemoteWorkspaceTenant::Create(&W);
         Tenant->SetName(u"Eigener");
         W.Tenants().Add(Tenant.release());
       },
       2},
      {"a folder's tenant set",
       [](TTesselRemoteWorkspace& W) {
         auto Tenant = TTesselRemoteWorkspaceTenant::Create(&W);
         // The folder gets the tenant while the local pointer still owns it; release() afterwards
         // passes the same object to the list, so the reference stays valid.
         PlansOf(W)->SetTenant(Tenant.get());
         W.Tenants().Add(Tenant.release());
       },
       2},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // A fresh copy for each case, because a refused edit remains in the client's copy and its log
    // and would be sent again with the next one.
    auto Copy = Fetch(Anna.Client);
    const std::int32_t Documents = ServerDocuments();
    const UString Name = PlansOf(Site.Workspace())->Name();
    Case.Change(*Copy);
    TTesselDataChangeLog Pending;
    const TTesselRemoteServiceAnswer Answer =
        RemoteApplyWorkspaceChanges(Anna.Client, Copy->ChangeLog(), Pending);
    // A refusal for lack of rights is still a successful call: the reply is rrOk and the reason is
    // in ErrorCode and the message.
    ASSERT_EQ(Answer.Reply, TTesselRemoteReply::rrOk);
    EXPECT_EQ(Answer.ErrorCode, Case.ErrorCode) << ToUtf8(Answer.ErrorMessage);
    if (Case.ErrorCode != 0) {
      EXPECT_NE(Answer.ErrorMessage.find(u"Keine Berechtigung"), UString::npos);
      EXPECT_EQ(ServerDocuments(), Documents);
      EXPECT_EQ(PlansOf(Site.Workspace())->Name(), Name);
      // These checks run after every refused case, whichever change it tried, so a side effect on
      // some other part would show as well.
      EXPECT_FALSE(Site.Workspace().Users().Find(u"Anna")->Admin());
      EXPECT_EQ(Site.Workspace().Tenants().Count(), 1);
      EXPECT_EQ(PlansOf(Site.Workspace())->Folders().GetItem(0)->Tenant(), nullptr);
      EXPECT_FALSE(PlansOf(Site.Workspace())->Documents().GetItem(0)->Removed());
    }
  }
  // One document from the start plus the one from the first case; the refused deletion took none
  // away.
  EXPECT_EQ(ServerDocuments(), 2);
  EXPECT_EQ(PlansOf(Site.Workspace())->Folders().GetItem(0)->Name(), u"Alt");
  EXPECT_EQ(PlansOf(Site.Workspace())->Documents().GetItem(0)->Description(), u"2024/25");
}

TEST_F(WorkspaceServiceTest, OnlyAnAdministratorReplacesTheWorkspace) {
  TLoggedInClient Chef(Site.Server, u"chef", u"boss");
  TLoggedInClient Anna(Site.Server, u"anna", u"geheim");
  auto Replacement = Fetch(Chef.Client);
  PlansOf(*Replacement)->SetName(u"Ersetzt");

  TTesselRemoteServiceAnswer Answer = RemotePutWorkspace(Anna.Client, *Replacement);
  EXPECT_EQ(Answer.ErrorCode, TTesselRemoteWorkspaceService::ErrorNotAllowed);
  EXPECT_EQ(PlansOf(Site.Workspace())->Name(), u"Plans");

  // Names the workspace may not hold refuse it whole.
  auto Twice = Fetch(Chef.Client);
  PlansOf(*Twice)->Folders().GetItem(0)->SetName(u"Doppelt");
  auto Second = TTesselRemoteWorkspaceFolder::Create(Twice.get());
  // Differs from its sibling only in case, which is enough to count as the same name.
  Second->SetName(u"doppelt");
  PlansOf(*Twice)->Folders().Add(Second.release());
  Answer = RemotePutWorkspace(Chef.Client, *Twice);
  EXPECT_EQ(Answer.ErrorCode, 2);
  // The copy held two subfolders. Still finding one shows that none of it was taken over.
  EXPECT_EQ(PlansOf(Site.Workspace())->Folders().Count(), 1);

  ASSERT_TRUE(RemotePutWorkspace(Chef.Client, *Replacement).Ok());
  EXPECT_EQ(PlansOf(Site.Workspace())->Name(), u"Ersetzt");
  EXPECT_TRUE(std::filesystem::exists(Key.Folder.Path() + "/velora.users"));
  // The administrator's copy carries the passwords, so replacing the workspace with it does not
  // lose them.
  EXPECT_EQ(Site.Workspace().Users().Find(u"Bert")->Password(), u"fest");
  TTesselDataChangeLog Pending;
  ASSERT_TRUE(RemoteGetWorkspaceChanges(Anna.Client, Pending).Ok());
  // A replacement reaches the other sessions as the overfilled mark, not as operations; the
  // session that sent it is not marked.
  EXPECT_TRUE(Pending.Overfilled());
  ASSERT_TRUE(RemoteGetWorkspaceChanges(Chef.Client, Pending).Ok());
  EXPECT_FALSE(Pending.Overfilled());
}

TEST_F(WorkspaceServiceTest, PasswordChanges) {
  const struct {
    const char16_t* User;
    const char16_t* Password;
    // Sent as the old password and separate from the one used to log in, so a wrong one can be
    // tried from a valid session. The successful change has to come last, since the first row also
    // logs in with "geheim".
    const char16_t* Old;
    std::uint16_t ErrorCode;
    const char16_t* Message;
  } Cases[] = {
      {u"anna", u"geheim", u"falsch", 3, u"Das alte Kennwort ist nicht korrekt"},
      {u"bert", u"fest", u"fest", 6,
       u"Das Kennwort dieses Benutzers darf nicht ge\u00E4ndert werden"},
      {u"anna", u"geheim", u"geheim", 0, u""},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(ToUtf8(Case.User));
    TLoggedInClient Client(Site.Server, Case.User, Case.Password);
    ASSERT_EQ(Client.LoginReply, TTesselRemoteReply::rrOk);
    const TTesselRemoteServiceAnswer Answer = RemoteChangePassword(Client.Client, Case.Old, u"neu");
    EXPECT_EQ(Answer.ErrorCode, Case.ErrorCode);
    if (Case.Message != nullptr) {
      EXPECT_EQ(Answer.ErrorMessage, Case.Message);
    }
  }
  // The old password must stop working as soon as the new one is set. Each of these clients lives
  // only for its own statement.
  EXPECT_EQ(TLoggedInClient(Site.Server, u"anna", u"geheim").LoginReply,
            TTesselRemoteReply::rrLoginFailed);
  EXPECT_EQ(TLoggedInClient(Site.Server, u"anna", u"neu").LoginReply, TTesselRemoteReply::rrOk);
  EXPECT_EQ(Site.Workspace().Users().Find(u"Anna")->ChangedBy(), u"anna");

  EXPECT_EQ(Site.Workspace().Users().Find(u"Bert")->Password(), u"fest");

  // A user deleted after the login is named in the answer.
  TLoggedInClient Bert(Site.Server, u"bert", u"fest");
  {
    // The password changes above woke the background saver: edit under the lock.
    TTesselDataWriteLock Lock(Site.Workspace());
    Site.Workspace().Users().Remove(Site.Workspace().Users().Find(u"Bert"));
  }
  // The write lock ended with the block above. Held any longer, it could block the server, which
  // works on the same workspace, while this thread waits for its answer.
  const TTesselRemoteServiceAnswer Answer = RemoteChangePassword(Bert.Client, u"fest", u"x");
  // The session outlives its user: the call still reaches the service, which looks the user up
  // again and answers with an error of its own.
  EXPECT_EQ(Answer.ErrorCode, 4);
  EXPECT_EQ(Answer.ErrorMessage, u"Benutzer bert existiert nicht auf dem Server");
}

} // namespace
} // namespace velora::storagetest
