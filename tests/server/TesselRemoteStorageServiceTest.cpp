// The storage service over the pipe: two clients editing one plan, the rights
// the server checks, conflicts, saving whole, the custom-handler seam, the
// image an opener is sent.
#include "server/StorageTestSupport.h"

#include "foundation/TesselZLib.h"
#include "model/VELLehrer.h"
#include "model/VELPlan.h"
#include "server/TesselRemoteStorageService.h"
#include "server/VELStorageCache.h"

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace velora::storagetest {
namespace {

using remotetest::TRemoteLogCapture;

// Runs the storage service on a server whose workspace holds one usable plan, one removed and one
// disabled document. A client opens the plan, journals its own edits, sends that journal and
// fetches what other sessions changed; the tests then compare the client copies, the cached server
// plan and the file on disk. The clients of one test share the fixture's cache and service. A
// session has to open the plan before it asks for changes, otherwise the server answers with error
// 4.
constexpr char16_t DocumentOpen[] = u"velora.Document.Open";
constexpr char16_t DocumentEdit[] = u"velora.Document.Edit";

// Fills the builder and returns the same reference, so the fixture can call it inside the
// initializer of its site. The order of the documents matters: the fixture picks plan, removed and
// disabled by the indexes 0, 1 and 2. Carl gets no access entry, which makes him the user who may
// not even open.
TWorkspaceBuilder& BuildWorkspace(TWorkspaceBuilder& B) {
  B.Policies();
  TTesselRemoteWorkspaceUser* Anna = B.User(u"Anna");
  TTesselRemoteWorkspaceUser* Bert = B.User(u"Bert");
  TTesselRemoteWorkspaceUser* Lisa = B.User(u"Lisa");
  B.User(u"Carl");
  TTesselRemoteWorkspaceFolder* Plans = B.Folder(B.Root(), u"Plans");
  B.Document(*Plans, u"Schuljahr", u"plan", u"xml");
  B.Document(*Plans, u"Alt", u"alt", u"xml")->SetRemoved(true);
  B.Document(*Plans, u"Aus", u"aus", u"xml")->SetEnabled(false);
  for (TTesselRemoteWorkspaceUser* Editor : {Anna, Bert}) {
    B.Access(*Plans, Editor, {{DocumentOpen, 2}, {DocumentEdit, 2}});
  }
  // Lisa differs from the editors only in the 1 for editing: she can open the plan, but applying
  // changes and saving whole are answered with error 5.
  B.Access(*Plans, Lisa, {{DocumentOpen, 2}, {DocumentEdit, 1}});
  return B;
}

// Records what reaches it.
class TRecordingHandler final : public TTesselRemoteStorageCustomHandler {
public:
  // The two entries answer 5 and 6, the same numbers the test sends as methods, so a call routed
  // to the wrong entry shows up in the reply.
  void ExecuteCall(TTesselRemoteCall& Call, TTesselRemoteStorageCacheItem& Item) override {
    Answer(Call, Item, 5);
  }
  void ExecuteSharedCall(TTesselRemoteCall& Call, TTesselRemoteStorageCacheItem& Item) override {
    Answer(Call, Item, 6);
  }

private:
  // The caller pops the values in the order they are pushed here: the method first, then the use
  // counter as it stands during the call.
  static void Answer(TTesselRemoteCall& Call, TTesselRemoteStorageCacheItem& Item, int AMethod) {
    Call.Response().ParamsQueue().PushLongInt(AMethod);
    Call.Response().ParamsQueue().PushLongInt(Item.UseCounter());
  }
};

class StorageServiceTest : public StorageTest {
protected:
  // The root folder is set before the file name is read, because the tests use that name as a path
  // on disk. The document indexes follow the order of creation in BuildWorkspace.
  StorageServiceTest() {
    Site.Workspace().SetRootFolder(FromUtf8(Data.Path()));
    Site.Server.AddService(*Service);
    const TTesselRemoteWorkspaceFolder* Plans = Site.Workspace().FileSpace().Folders().GetItem(0);
    PlanID = Plans->Documents().GetItem(0)->ID();
    RemovedID = Plans->Documents().GetItem(1)->ID();
    DisabledID = Plans->Documents().GetItem(2)->ID();
    FileName = ToUtf8(Plans->Documents().GetItem(0)->FileName());
  }

  // A client's copy of the plan, journaling from now on.
  TTesselDataPtr<TVELPlan> Open(TTesselRemoteClient& AClient) {
    auto Plan = TVELPlan::Create();
    const TTesselRemoteServiceAnswer Answer = RemoteOpenDocument(AClient, PlanID, *Plan);
    EXPECT_TRUE(Answer.Ok()) << Answer.ErrorCode << " " << ToUtf8(Answer.ErrorMessage);
    // Switched on only after the document has been loaded, so the log holds the later edits and
    // not the loaded content.
    Plan->ChangeLog().Activate();
    return Plan;
  }
  // The plan's list takes the object over through release(); the returned pointer is for further
  // edits and must not be deleted by the caller.
  static TVELLehrer* AddTeacher(TVELPlan& APlan, UStringView ACode) {
    auto Teacher = TVELLehrer::Create(&APlan);
    Teacher->SetKuerzel(ACode);
    TVELLehrer* Result = Teacher.get();
    APlan.Lehrer().Add(Teacher.release());
    return Result;
  }
  // Locks the document only to reach its item, loading it if it is not cached yet, and unlocks
  // before returning. The reference is therefore not protected by a use count: it is good only as
  // long as the cache keeps the item. Callers that read while the saver thread may be at work take
  // a data lock themselves.
  TVELPlan& ServerPlan() {
    TVELFoundDocument Document = Site.Server.WorkspaceManager().FindDocument(PlanID);
    TTesselRemoteStorageCacheItem& Item = Cache.Lock(Document);
    Cache.Unlock(Item);
    return static_cast<TVELPlan&>(Item.Storage());
  }

  // The order of these members matters, since they are destroyed in reverse. Site, with its
  // server, goes before the service it calls, the service before the handler and cache it was
  // given, and the temporary folder goes last. Builder has to precede Site, whose initializer
  // fills it.
  TTempFolder Data;
  TVELStorageCache Cache{false};
  TRecordingHandler Handler;
  TTesselRemoteService::TPtr<TTesselRemoteStorageService> Service =
      TTesselRemoteService::Create<TTesselRemoteStorageService>(Cache, &Handler);
  TWorkspaceBuilder Builder;
  TWorkspaceSite Site{BuildWorkspace(Builder)};
  TGUID PlanID;
  TGUID RemovedID;
  TGUID DisabledID;
  std::string FileName;
};

TEST_F(StorageServiceTest, TwoClientsEditOnePlan) {
  TLoggedInClient Anna(Site.Server, u"anna", u"");
  TLoggedInClient Bert(Site.Server, u"bert", u"");
  auto AnnaPlan = Open(Anna.Client);
  auto BertPlan = Open(Bert.Client);
  EXPECT_EQ(AnnaPlan->Lehrer().Count(), 0); // the file is missing: an empty plan
  EXPECT_FALSE(std::filesystem::exists(FileName));

  AddTeacher(*AnnaPlan, u"MUE");
  TTesselDataChangeLog Pending;
  ASSERT_TRUE(RemoteApplyDocumentChanges(Anna.Client, PlanID, AnnaPlan->ChangeLog(), Pending).Ok());
  EXPECT_EQ(Pending.OperationCount(), 0); // the own changes do not come back
  AnnaPlan->ChangeLog().Clear();
  EXPECT_EQ(ServerPlan().Lehrer().Count(), 1);
  // The creator is the name used at login, anna, not the workspace's spelling Anna.
  EXPECT_EQ(ServerPlan().Lehrer().GetItem(0)->CreatedBy(), u"anna");

  ASSERT_TRUE(RemoteGetDocumentChanges(Bert.Client, PlanID, Pending).Ok());
  EXPECT_GT(Pending.OperationCount(), 0);
  ASSERT_TRUE(BertPlan->Playback(Pending, u"anna"));
  ASSERT_EQ(BertPlan->Lehrer().Count(), 1);
  EXPECT_EQ(BertPlan->Lehrer().GetItem(0)->Kuerzel(), u"MUE");
  // Fetching uses the pending operations up: the first call delivered Anna's change, so the second
  // one finds nothing for Bert's session.
  ASSERT_TRUE(RemoteGetDocumentChanges(Bert.Client, PlanID, Pending).Ok());
  EXPECT_EQ(Pending.OperationCount(), 0);
}

// The open's image of a plan large enough to be compressed in pieces: plain
// zlib inflates it to the server's plan and an old reader reads it; the next
// opener gets the same bytes, and after a change the changed plan.
TEST_F(StorageServiceTest, OpenSendsTheImageAsOneZlibStreamAndNeverAStaleOne) {
  {
    auto Large = TVELPlan::Create();
    for (int I = 0; I < 6000; ++I) {
      TVELLehrer* Teacher = AddTeacher(*Large, u"L" + IntToStr(I));
      // The multipliers make the digits vary from teacher to teacher: number 17 gets 134623 here
      // and 1780393 in the surname. The plan has to exceed two compression pieces, which the
      // assertion on the image size checks below.
      Teacher->SetVorname(u"Vorname " + IntToStr(I * 7919));
      Teacher->SetNachname(u"Nachname " + IntToStr(I * 104729));
    }
    Large->SaveToFile(FromUtf8(FileName));
  }
  // The uncompressed binary form of the server's plan at the moment of the call, so it has to be
  // called again after a change.
  const auto Image = [&] {
    TTesselMemoryStream Plain;
    ServerPlan().SaveToBinStream(Plain);
    return workspacetest::TextOf(Plain);
  };
  // Takes the packed bytes as they were sent instead of loading them into a plan, so that two
  // replies can be compared byte for byte.
  const auto RawOpen = [&](TTesselRemoteClient& AClient) {
    TTesselRemoteResponse Response;
    EXPECT_TRUE(
        RemoteDocumentCall(AClient, TTesselRemoteStorageService::smOpenDocument, PlanID, Response)
            .Ok());
    TTesselRemoteHeld<TTesselMemoryStream> Held = Response.ParamsQueue().PopBinary();
    return workspacetest::TextOf(*Held.Get());
  };
  const auto Inflated = [](const std::string& APacked, std::size_t ASize) {
    // One byte more than expected, so that a longer result cannot pass unnoticed. With an expected
    // size of 100 the buffer has 101 bytes: an image of 101 bytes comes out with the wrong length,
    // a still longer one makes uncompress fail. Length goes in as the capacity and comes back as
    // the real size.
    std::string Result(ASize + 1, '\0');
    uLongf Length = static_cast<uLongf>(Result.size());
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(Result.data()), &Length,
                         reinterpret_cast<const Bytef*>(APacked.data()),
                         static_cast<uLong>(APacked.size())),
              Z_OK);
    Result.resize(Length);
    return Result;
  };
  TLoggedInClient Anna(Site.Server, u"anna", u"");
  TLoggedInClient Bert(Site.Server, u"bert", u"");
  const std::string First = RawOpen(Bert.Client);
  const std::string Before = Image();
  ASSERT_GT(Before.size(), 2 * static_cast<std::size_t>(ZBlockPieceSize));
  // Compared with == inside EXPECT_TRUE, so a failure does not print two large binary strings.
  EXPECT_TRUE(Inflated(First, Before.size()) == Before);
  auto Old = TVELPlan::Create();
  TTesselMemoryStream Packed;
  Packed.WriteBuffer(First.data(), static_cast<std::int64_t>(First.size()));
  // Writing left the position at the end; the load has to start at the first byte.
  Packed.SetPosition(0);
  Old->LoadFromZIPStream(Packed);
  ASSERT_EQ(Old->Lehrer().Count(), 6000);
  EXPECT_EQ(Old->Lehrer().GetItem(17)->Vorname(), ServerPlan().Lehrer().GetItem(17)->Vorname());
  EXPECT_TRUE(RawOpen(Anna.Client) == First);

  auto AnnaPlan = TVELPlan::Create();
  // The load into the other plan moved the position, so the same bytes are rewound for Anna's
  // copy. She edits a copy made from Bert's reply, which works because her own open returned
  // identical bytes.
  Packed.SetPosition(0);
  AnnaPlan->LoadFromZIPStream(Packed);
  AnnaPlan->ChangeLog().Activate();
  AnnaPlan->Lehrer().GetItem(17)->SetVorname(u"Neu");
  TTesselDataChangeLog Pending;
  ASSERT_TRUE(RemoteApplyDocumentChanges(Anna.Client, PlanID, AnnaPlan->ChangeLog(), Pending).Ok());
  const std::string After = Image();
  // Guards the check that follows: if the edit had left the image unchanged, a stale reply would
  // pass as well.
  ASSERT_TRUE(After != Before);
  EXPECT_TRUE(Inflated(RawOpen(Bert.Client), After.size()) == After);
}

TEST_F(StorageServiceTest, AConflictingChangeIsRefusedAndTheDocumentStays) {
  TLoggedInClient Anna(Site.Server, u"anna", u"");
  TLoggedInClient Bert(Site.Server, u"bert", u"");
  auto AnnaPlan = Open(Anna.Client);
  AddTeacher(*AnnaPlan, u"MUE");
  TTesselDataChangeLog Pending;
  ASSERT_TRUE(RemoteApplyDocumentChanges(Anna.Client, PlanID, AnnaPlan->ChangeLog(), Pending).Ok());
  // Without this the next apply would send the addition of MUE a second time, together with the
  // new edit.
  AnnaPlan->ChangeLog().Clear();
  // Bert opens only after MUE has reached the server, so both clients hold the same teacher and
  // then change the same field from the same starting value.
  auto BertPlan = Open(Bert.Client);

  AnnaPlan->Lehrer().GetItem(0)->SetBezeichnung(u"von Anna");
  BertPlan->Lehrer().GetItem(0)->SetBezeichnung(u"von Bert");
  ASSERT_TRUE(RemoteApplyDocumentChanges(Anna.Client, PlanID, AnnaPlan->ChangeLog(), Pending).Ok());
  const TTesselRemoteServiceAnswer Answer =
      RemoteApplyDocumentChanges(Bert.Client, PlanID, BertPlan->ChangeLog(), Pending);
  // Anna's edit arrived first, so the value Bert's journal started from is no longer the one on
  // the server.
  EXPECT_EQ(Answer.ErrorCode, TTesselRemoteStorageService::seConflict);
  EXPECT_FALSE(Answer.ErrorMessage.empty());
  EXPECT_EQ(ServerPlan().Lehrer().GetItem(0)->Bezeichnung(), u"von Anna");
  // Bert's session still follows the document.
  ASSERT_TRUE(RemoteGetDocumentChanges(Bert.Client, PlanID, Pending).Ok());
  // The one operation is Anna's edit of the field. The addition of MUE came before Bert's open and
  // is not pending for him, and the refused apply did not use the pending edit up.
  EXPECT_EQ(Pending.OperationCount(), 1);
}

TEST_F(StorageServiceTest, SavingWholeWritesTheFileAndMakesTheOthersReopen) {
  TLoggedInClient Anna(Site.Server, u"anna", u"");
  TLoggedInClient Bert(Site.Server, u"bert", u"");
  // The returned copy is dropped; what counts is that the open gives Bert's session a change log
  // on the server.
  Open(Bert.Client);
  auto Whole = TVELPlan::Create();
  AddTeacher(*Whole, u"NEU");
  AddTeacher(*Whole, u"ALT");
  // Anna has not opened the plan: saving whole needs the right to edit but no earlier open.
  ASSERT_TRUE(RemoteSaveDocument(Anna.Client, PlanID, *Whole).Ok());
  EXPECT_EQ(ServerPlan().Lehrer().Count(), 2);
  ASSERT_TRUE(std::filesystem::exists(FileName));
  auto FromFile = TVELPlan::Create();
  FromFile->LoadFromFile(FromUtf8(FileName));
  EXPECT_EQ(FromFile->Lehrer().Count(), 2);

  TTesselDataChangeLog Pending;
  ASSERT_TRUE(RemoteGetDocumentChanges(Bert.Client, PlanID, Pending).Ok());
  // A plan replaced whole does not reach Bert as single operations. His log is marked overfilled
  // instead, which tells him that playback cannot bring his copy up to date.
  EXPECT_TRUE(Pending.Overfilled());

  // A document that does not decode changes nothing.
  auto Request = DocumentRequest(TTesselRemoteStorageService::smSaveDocument, PlanID);
  auto Garbage = std::make_unique<TTesselMemoryStream>();
  // 13 is the length of the text without its terminating zero.
  Garbage->WriteBuffer("nicht gepackt", 13);
  Request->ParamsQueue().PushBinary(std::move(Garbage));
  TTesselRemoteResponse Response;
  // Unlike a refusal, which comes back as an answer with an error code, undecodable content makes
  // the call itself throw.
  EXPECT_THROW(Anna.Client.Call(*Request, Response), Exception);
  EXPECT_TRUE(Anna.Connection.WaitEnded()); // the connection ends, the document stays
  EXPECT_EQ(ServerPlan().Lehrer().Count(), 2);
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, not an error.
std::string ReadFileText(const std::string& AFileName) {
  std::ifstream In(AFileName, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}
// The stream is a temporary that closes at the end of the statement, so the text is in the file
// when the function returns.
void WriteFileText(const std::string& AFileName, const std::string& AText) {
  std::ofstream(AFileName, std::ios::binary | std::ios::trunc) << AText;
}

// The owner record of a plan as the XML form holds it.
std::string OwnerRecordOf(const std::string& AText) {
  const std::size_t From = AText.find("<Owner");
  const std::size_t To = AText.find("</Owner>");
  if (From == std::string::npos || To == std::string::npos) {
    return {};
  }
  // The closing tag has 8 characters and belongs to the result. With the start at 10 and the
  // closing tag at 40, 38 characters are taken, up to position 48.
  return AText.substr(From, To + 8 - From);
}

// Takes no lock of its own; for a plan that other threads may touch, the caller holds the read
// lock.
std::string XMLOf(const TTesselDataStorage& AStorage) {
  TTesselMemoryStream Stream;
  AStorage.SaveToXMLStream(Stream);
  return std::string(reinterpret_cast<const char*>(Stream.Memory()),
                     static_cast<std::size_t>(Stream.GetSize()));
}

// Elements of the owner record that a newer client wrote and this server does
// not know are not lost on the way through an edit and the background save.
TEST_F(StorageServiceTest, TheBackgroundSaveWritesTheOwnerRecordADirectSaveWrites) {
  {
    auto Plan = TVELPlan::Create();
    Plan->Besitzer().SetName(u"Gym");
    Plan->SaveToFile(FromUtf8(FileName));
  }
  std::string Text = ReadFileText(FileName);
  const std::size_t End = Text.find("</Owner>");
  ASSERT_NE(End, std::string::npos);
  // The unknown element has an attribute, a child and an escaped ampersand, so each of these has
  // to survive. It is indented on purpose: the check further down expects it back without the
  // whitespace between the elements.
  Text.insert(End, "  <Licence Seats=\"30\">\n        <Key>k&amp;1</Key>\n      </Licence>\n    ");
  // The file has to be complete before Anna opens the plan, because that open makes the server
  // load it.
  WriteFileText(FileName, Text);

  TLoggedInClient Anna(Site.Server, u"anna", u"");
  auto AnnaPlan = Open(Anna.Client);
  AnnaPlan->Besitzer().SetName(u"Gymnasium am See");
  TTesselDataChangeLog Pending;
  ASSERT_TRUE(RemoteApplyDocumentChanges(Anna.Client, PlanID, AnnaPlan->ChangeLog(), Pending).Ok());
  TVELPlan& Plan = ServerPlan();
  // The apply can return before the file is written, as the saver works on its own thread. The
  // loop looks every 2 ms and gives up after 10 seconds.
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    const TTesselDataStorageBackgroundSaverThread* Saver = Plan.BackgroundSaverThread();
    // No saver yet counts as not saved. The save count shows that a write took place, and the
    // cleared modified flag that no change is still waiting.
    if (Saver != nullptr && Saver->SaveCount() >= 1 && !Plan.Modified()) {
      break;
    }
    ASSERT_LT(std::chrono::steady_clock::now(), Deadline) << "no background save";
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  std::string Direct;
  {
    // Keeps other threads from changing the plan while it is serialized; the block releases the
    // lock before the file is read.
    const TTesselDataReadLock Lock(Plan);
    Direct = OwnerRecordOf(XMLOf(Plan));
  }
  EXPECT_NE(Direct.find("Gymnasium am See"), std::string::npos);
  EXPECT_NE(Direct.find("<Licence Seats=\"30\"><Key>k&amp;1</Key></Licence>"), std::string::npos);
  EXPECT_EQ(OwnerRecordOf(ReadFileText(FileName)), Direct);

  // The next start reads the file the save left, and keeps the record as it is.
  auto Restarted = TVELPlan::Create();
  // Loading and writing once more must give the same text, so repeated restarts do not alter the
  // unknown elements step by step.
  Restarted->LoadFromFile(FromUtf8(FileName));
  EXPECT_EQ(OwnerRecordOf(XMLOf(*Restarted)), Direct);
}

TEST_F(StorageServiceTest, AnswersByRightsAndDocuments) {
  const TGUID Unknown = workspacetest::Guid(200);
  // The rows also fix the order of the checks. Method 7 on the removed document gives 1, so the
  // document is looked up before the method matters; on the plan the same method gives 0 and an
  // empty answer. The first row gives 4 because that session has not opened the plan.
  const struct {
    const char16_t* User;
    std::uint16_t Method;
    int Document; // 0 the plan, 1 removed, 2 disabled, 3 unknown
    std::uint16_t ErrorCode;
  } Cases[] = {
      {u"anna", TTesselRemoteStorageService::smGetDocumentChanges, 0, 4},
      {u"anna", TTesselRemoteStorageService::smOpenDocument, 1, 1},
      {u"anna", TTesselRemoteStorageService::smOpenDocument, 2, 1},
      {u"anna", TTesselRemoteStorageService::smOpenDocument, 3, 1},
      {u"anna", 7, 1, 1},
      {u"anna", 7, 0, 0},
      {u"carl", TTesselRemoteStorageService::smOpenDocument, 0, 5},
      {u"lisa", TTesselRemoteStorageService::smOpenDocument, 0, 0},
      {u"lisa", TTesselRemoteStorageService::smApplyDocumentChanges, 0, 5},
      {u"lisa", TTesselRemoteStorageService::smSaveDocument, 0, 5},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(ToUtf8(Case.User) + " " + std::to_string(Case.Method) + " " +
                 std::to_string(Case.Document));
    // A new login for each row, so no row inherits a change log from an earlier one.
    TLoggedInClient Client(Site.Server, Case.User, u"");
    const TGUID IDs[] = {PlanID, RemovedID, DisabledID, Unknown};
    TTesselRemoteResponse Response;
    const TTesselRemoteServiceAnswer Answer =
        RemoteDocumentCall(Client.Client, Case.Method, IDs[Case.Document], Response);
    ASSERT_EQ(Answer.Reply, TTesselRemoteReply::rrOk);
    EXPECT_EQ(Answer.ErrorCode, Case.ErrorCode);
    // Indexed by the error code. Entries 2 and 3 are only placeholders, as no row expects those
    // codes.
    const char16_t* Messages[] = {u"",
                                  u"Datei existiert nicht auf dem Server",
                                  u"",
                                  u"",
                                  u"\u00C4nderungslog nicht mehr synchron",
                                  u"Keine Berechtigung f\u00FCr diese Plandatei"};
    if (Case.ErrorCode != 0) {
      EXPECT_EQ(Answer.ErrorMessage, Messages[Case.ErrorCode]);
    }
    // A refused call and an unknown method both leave the response without parameters; a
    // successful open does carry data and is not checked here.
    if (Case.Method == 7 || Case.ErrorCode != 0) {
      EXPECT_EQ(Response.ParamsQueue().Size(), 0);
    }
  }
  // Nothing but the plan was ever cached.
  EXPECT_EQ(Cache.Count(), 1);
}

TEST_F(StorageServiceTest, TheWorkspaceDecidesAlsoForCachedDocuments) {
  TLoggedInClient Anna(Site.Server, u"anna", u"");
  auto AnnaPlan = Open(Anna.Client);
  AddTeacher(*AnnaPlan, u"MUE");
  TTesselDataChangeLog Pending;
  ASSERT_TRUE(RemoteApplyDocumentChanges(Anna.Client, PlanID, AnnaPlan->ChangeLog(), Pending).Ok());

  // Marked removed: unknown, though still cached.
  TTesselRemoteWorkspaceDocument* Entry =
      Site.Workspace().FileSpace().Folders().GetItem(0)->Documents().GetItem(0);
  Entry->SetRemoved(true);
  TTesselRemoteServiceAnswer Answer = RemoteGetDocumentChanges(Anna.Client, PlanID, Pending);
  EXPECT_EQ(Answer.ErrorCode, TTesselRemoteStorageService::seDocumentMissing);
  ASSERT_NE(Cache.Find(PlanID), nullptr);
  // The refused call leaves no lock behind, so the item can still be dropped from the cache.
  EXPECT_EQ(Cache.Find(PlanID)->UseCounter(), 0);
  Entry->SetRemoved(false);

  // The workspace replaced whole: the cached plan goes on by its GUID.
  TTesselMemoryStream Form;
  // Saving and loading the workspace into itself replaces its objects, so Entry must not be used
  // from here on. The document's GUID survives the round trip, and the cache finds the plan by it.
  Site.Workspace().SaveToBinStream(Form);
  Form.SetPosition(0);
  Site.Workspace().LoadFromBinStream(Form);
  auto Again = Open(Anna.Client);
  ASSERT_EQ(Again->Lehrer().Count(), 1);
  EXPECT_EQ(Again->Lehrer().GetItem(0)->Kuerzel(), u"MUE");
  EXPECT_EQ(Cache.Count(), 1);
}

TEST_F(StorageServiceTest, CustomCallsGoToTheHandlerOrAnswerNothing) {
  TLoggedInClient Anna(Site.Server, u"anna", u"");
  for (const std::uint16_t Method : {5, 6}) {
    TTesselRemoteResponse Response;
    ASSERT_TRUE(RemoteDocumentCall(Anna.Client, Method, PlanID, Response).Ok());
    EXPECT_EQ(Response.ParamsQueue().PopLongInt(), Method);
    EXPECT_EQ(Response.ParamsQueue().PopLongInt(), 1); // the item is locked meanwhile
  }
  // This service has no handler. Adding it to the same server makes it answer the following calls
  // in place of the fixture's service.
  auto Plain = TTesselRemoteService::Create<TTesselRemoteStorageService>(Cache);
  Site.Server.AddService(*Plain);
  for (const std::uint16_t Method : {5, 6}) {
    TTesselRemoteResponse Response;
    ASSERT_TRUE(RemoteDocumentCall(Anna.Client, Method, PlanID, Response).Ok());
    EXPECT_EQ(Response.ParamsQueue().Size(), 0);
  }
  // Plain ends with this test body while the site lives on until the fixture is destroyed, so the
  // server is given back the service that outlives it.
  Site.Server.AddService(*Service);
}

TEST_F(StorageServiceTest, CallsAreLoggedAndSessionsLeaveTheDocuments) {
  // Created before the login, so that it also catches the messages of the first open.
  TRemoteLogCapture Log;
  {
    TLoggedInClient Anna(Site.Server, u"anna", u"");
    Open(Anna.Client);
    const std::vector<std::string> Texts = Log.Texts();
    const std::string Session = ToUtf8(GUIDToString(Anna.Client.SessionID()));
    EXPECT_NE(std::find(Texts.begin(), Texts.end(), Session + " Start remote call: 1"),
              Texts.end());
    EXPECT_NE(std::find(Texts.begin(), Texts.end(), Session + " End remote call: 1"), Texts.end());
    EXPECT_NE(std::find(Texts.begin(), Texts.end(), FileName + ": Create new cache item"),
              Texts.end());
    // The open has created one change log, for Anna's session.
    EXPECT_EQ(Cache.Find(PlanID)->ChangeLogCache().Count(), 1);
    EXPECT_EQ(Anna.Client.Logoff(), TTesselRemoteReply::rrOk);
  }
  // Logging off removes the session's log but not the document: Find still has to return the item
  // here.
  EXPECT_EQ(Cache.Find(PlanID)->ChangeLogCache().Count(), 0);
}

} // namespace
} // namespace velora::storagetest
