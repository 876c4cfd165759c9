/*
 * Checks how a workspace is stored, looked up, kept consistent and changed by replay. The form
 * tests compare written XML with literal text, then read XML and binary back and compare both
 * through XML again. Other tests show how the release named in a file leads to refusal, conversion
 * or plain reading, how file names are composed and which look-ups ignore case. The clean-up tests
 * remove a party and look for references left behind. The play-back tests work with two
 * workspaces: changes logged in the source pass through a stream and are replayed into a copy
 * taken before logging began.
 */
#include "WorkspaceTestSupport.h"

#include "foundation/TesselStrUtils.h"

namespace velora::workspacetest {
namespace {

// One object's properties in the XML form, as the children of the root.
std::string WrittenXML(const TTesselDataAbstractObject& AnObject, TTesselDataStorage* AStorage) {
  TMemoryStream Stream;
  {
    // The writer has a block of its own, so it is finished and destroyed before the stream is
    // turned into text.
    TTesselDataObjectXMLWriter Writer(AStorage, Stream, true);
    AnObject.WriteProperties(Writer);
    Writer.Finish();
  }
  return TextOf(Stream);
}

// --- Stored form -------------------------------------------------------------------------

class WorkspaceFormTest : public WorkspaceTest {
protected:
  // The order of these calls is part of the golden text, because the builder's IDs follow the
  // order of creation: tenant 1, Anna 2, team 3, folder 4, document 5, then user entry 6 with
  // permission 7 and group entry 8 with permission 9. An object inserted in between shifts the
  // later IDs and breaks the expected strings.
  WorkspaceFormTest() {
    Tenant = B.Tenant(u"Schule A");
    Anna = B.User(u"Anna", Tenant);
    Team = B.Group(u"Team", {Anna});
    Folder = B.Folder(B.Root(), u"Pl\u00E4ne");
    Doc = B.Document(*Folder, u"Plan", u"A", u"b");
    B.Access(*Doc, Anna, {{u"velora.Document.Open", 2}});
    B.Access(*Folder, Team, {{u"velora.Document.Edit", 3}});
    // The file space gets a fixed ID far from the counted ones, which the golden text names as F0.
    B.Root().SetID(Guid(0xF0));
    // Comes last, after the setters above, because the golden text has no rows for change stamps.
    B.ClearStamps();
  }

  // The pointers below own nothing. They lead into the workspace held by this builder and become
  // invalid once their object is removed from it.
  TWorkspaceBuilder B;
  TTesselRemoteWorkspaceTenant* Tenant = nullptr;
  TTesselRemoteWorkspaceUser* Anna = nullptr;
  TTesselRemoteWorkspaceUserGroup* Team = nullptr;
  TTesselRemoteWorkspaceFolder* Folder = nullptr;
  TTesselRemoteWorkspaceDocument* Doc = nullptr;
};

// An object is written in full once, in the list that owns it; elsewhere it appears as a reference
// with just class and ID, as Anna does under Members and under User. Empty texts differ by class:
// the group writes an empty Description, while tenant, user and document leave theirs out. Rows at
// their default, such as Enabled, are missing too.
const char* const SavedWorkspace = R"(  <DataformatRelease>6.0.173</DataformatRelease>
  <Tenants>
    <Items>
      <Item Class="TTesselRemoteWorkspaceTenant" ID="{00000000-0000-0000-0000-000000000001}">
        <Name>Schule A</Name>
      </Item>
    </Items>
  </Tenants>
  <Users>
    <Items>
      <Item Class="TTesselRemoteWorkspaceUser" ID="{00000000-0000-0000-0000-000000000002}">
        <Name>Anna</Name>
        <Memberships>
          <Items>
            <Item Class="TTesselRemoteWorkspaceUserGroup" ID="{00000000-0000-0000-0000-000000000003}" />
          </Items>
        </Memberships>
        <CanChangePassword>0</CanChangePassword>
        <Tenant Class="TTesselRemoteWorkspaceTenant" ID="{00000000-0000-0000-0000-000000000001}" />
      </Item>
    </Items>
  </Users>
  <UserGroups>
    <Items>
      <Item Class="TTesselRemoteWorkspaceUserGroup" ID="{00000000-0000-0000-0000-000000000003}">
        <Name>Team</Name>
        <Description />
        <Members>
          <Items>
            <Item Class="TTesselRemoteWorkspaceUser" ID="{00000000-0000-0000-0000-000000000002}" />
          </Items>
        </Members>
      </Item>
    </Items>
  </UserGroups>
  <Filespace Class="TTesselRemoteWorkspaceFileSpace" ID="{00000000-0000-0000-0000-0000000000F0}">
    <Folders>
      <Items>
        <Item Class="TTesselRemoteWorkspaceFolder" ID="{00000000-0000-0000-0000-000000000004}">
          <UserGroupAccess>
            <Items>
              <Item Class="TTesselRemoteWorkspaceUserGroupAccess" ID="{00000000-0000-0000-0000-000000000008}">
                <Permissions>
                  <Items>
                    <Item Class="TTesselRemoteWorkspacePermission" ID="{00000000-0000-0000-0000-000000000009}">
                      <Policy>velora.Document.Edit</Policy>
                      <Value>3</Value>
                    </Item>
                  </Items>
                </Permissions>
                <UserGroup Class="TTesselRemoteWorkspaceUserGroup" ID="{00000000-0000-0000-0000-000000000003}" />
              </Item>
            </Items>
          </UserGroupAccess>
          <Documents>
            <Items>
              <Item Class="TTesselRemoteWorkspaceDocument" ID="{00000000-0000-0000-0000-000000000005}">
                <UserAccess>
                  <Items>
                    <Item Class="TTesselRemoteWorkspaceUserAccess" ID="{00000000-0000-0000-0000-000000000006}">
                      <Permissions>
                        <Items>
                          <Item Class="TTesselRemoteWorkspacePermission" ID="{00000000-0000-0000-0000-000000000007}">
                            <Policy>velora.Document.Open</Policy>
                            <Value>2</Value>
                          </Item>
                        </Items>
                      </Permissions>
                      <User Class="TTesselRemoteWorkspaceUser" ID="{00000000-0000-0000-0000-000000000002}" />
                    </Item>
                  </Items>
                </UserAccess>
                <Name>Plan</Name>
                <FilePrefix>A</FilePrefix>
                <FileExtension>b</FileExtension>
              </Item>
            </Items>
          </Documents>
          <Name>Pl√§ne</Name>
        </Item>
      </Items>
    </Folders>
  </Filespace>
)";

TEST_F(WorkspaceFormTest, SavedWorkspaceHasItsGoldenForm) {
  // A mutable copy, because the folder name in it is replaced before the comparison.
  std::string Expected = Document(SavedWorkspace);
  const std::string Umlaut = "Pl\xC3\xA4ne";
  // Puts the name in as explicit bytes, C3 A4 being the UTF-8 form of U+00E4, so the expected text
  // does not depend on how the literal above is encoded. Search text and length come from the same
  // literal; if it were not found, replace would throw.
  Expected.replace(Expected.find("Pl√§ne"), std::string("Pl√§ne").size(), Umlaut);
  EXPECT_EQ(SavedXML(*B), Expected);
}

// Gives optional properties a value other than their default so that their rows appear, then
// compares the text per object. Row order counts, so moving a property in a class's writing code
// fails here even if reading still works.
TEST_F(WorkspaceFormTest, EveryClassWritesItsRowsInTheirOrder) {
  // With an empty password no password row is expected in Anna's text below.
  Anna->SetPassword(u"");
  Anna->SetLastname(u"L");
  Anna->SetMiddleName(u"M");
  Anna->SetFirstName(u"F");
  Anna->SetEMail(u"a@b");
  Anna->SetRemark(u"R");
  Anna->SetSite(u"S");
  Anna->SetAdmin(true);
  Anna->SetCanChangePassword(true);
  // The user type is stored as its number in the row UserRole; utGast appears there as 5.
  Anna->SetUserType(TVELUserType::utGast);
  Anna->SetEnabled(false);
  Tenant->SetDescription(u"T");
  Team->SetDescription(u"G");
  Team->SetTenant(Tenant);
  Folder->SetTenant(Tenant);
  Folder->SetEnabled(false);
  Folder->SetRemoved(true);
  Doc->SetDescription(u"D");
  // The setters above ran after the fixture had cleared the stamps, so they are cleared once more
  // before anything is written.
  B.ClearStamps();
  // The tail of a reference to the tenant, whose ID is 1. Anna's and the team's expected rows both
  // end a reference with it.
  const std::string Ref = " ID=\"{00000000-0000-0000-0000-000000000001}\" />\n";
  struct TCase {
    const TTesselDataAbstractObject* Object;
    // A std::string and not a char pointer, because two of the bodies are joined with Ref at run
    // time and must be owned by the table.
    std::string Body;
  };
  const TCase Cases[] = {
      {Tenant, "  <Name>Schule A</Name>\n  <Description>T</Description>\n"},
      {Anna, "  <Name>Anna</Name>\n  <Enabled>0</Enabled>\n  <LastName>L</LastName>\n"
             "  <MiddleName>M</MiddleName>\n  <FirstName>F</FirstName>\n  <EMail>a@b</EMail>\n"
             "  <Remark>R</Remark>\n  <Site>S</Site>\n  <Memberships>\n    <Items>\n"
             "      <Item Class=\"TTesselRemoteWorkspaceUserGroup\" "
             "ID=\"{00000000-0000-0000-0000-000000000003}\" />\n    </Items>\n"
             "  </Memberships>\n  <IsAdmin>1</IsAdmin>\n"
             "  <Tenant Class=\"TTesselRemoteWorkspaceTenant\"" +
                 Ref + "  <UserRole>5</UserRole>\n"},
      {Team, "  <Name>Team</Name>\n  <Description>G</Description>\n  <Members>\n    <Items>\n"
             "      <Item Class=\"TTesselRemoteWorkspaceUser\" "
             "ID=\"{00000000-0000-0000-0000-000000000002}\" />\n    </Items>\n  </Members>\n"
             "  <Tenant Class=\"TTesselRemoteWorkspaceTenant\"" +
                 Ref},
      {Doc->UserAccess().GetItem(0)->Permissions().GetItem(0),
       "  <Policy>velora.Document.Open</Policy>\n  <Value>2</Value>\n"},
  };
  for (const TCase& Case : Cases) {
    EXPECT_EQ(WrittenXML(*Case.Object, B.Get()), Document(Case.Body))
        << ToUtf8(Case.Object->ClassName());
  }
  // A node: Enabled and Removed only when they differ from true and false.
  const std::string FolderXML = WrittenXML(*Folder, B.Get());
  // Only fragments are compared for folder and document, since their full text also holds the
  // nested access entries. The fragment spans neighbouring rows, so it proves their order as well
  // as their values.
  EXPECT_NE(FolderXML.find("  <Enabled>0</Enabled>\n  <Removed>1</Removed>\n  <UserGroupAccess>"),
            std::string::npos)
      << FolderXML;
  // The tenant reference must follow directly after the name.
  EXPECT_NE(FolderXML.find("  <Name>Pl\xC3\xA4ne</Name>\n  <Tenant Class"), std::string::npos);
  EXPECT_NE(WrittenXML(*Doc, B.Get())
                .find("<Name>Plan</Name>\n  <Description>D</Description>\n"
                      "  <FilePrefix>A</FilePrefix>"),
            std::string::npos);
  // CanChangePassword true is the default of the form and is not written.
  EXPECT_EQ(WrittenXML(*Anna, B.Get()).find("CanChangePassword"), std::string::npos);
}

// Reads each form into a new workspace and writes that one as XML again. Using XML as the
// yardstick for the binary form too means one text comparison covers both readers.
TEST_F(WorkspaceFormTest, BothFormsReadBackWhatWasWritten) {
  Anna->SetEMail(u"anna@example.org");
  Anna->SetUserType(TVELUserType::utStaff);
  Folder->SetTenant(Tenant);
  // Needed again after the three setters, so that the reference text is free of stamps.
  B.ClearStamps();
  const std::string XML = SavedXML(*B);
  for (const bool Binary : {false, true}) {
    auto Copy = TTesselRemoteWorkspace::Create();
    if (Binary) {
      LoadBinary(*Copy, SavedBinary(*B));
    } else {
      LoadXML(*Copy, XML);
    }
    EXPECT_EQ(SavedXML(*Copy), XML) << (Binary ? "binary" : "XML");
    // References lead to the objects read.
    TTesselRemoteWorkspaceUser* const User = Copy->Users().GetItem(0);
    // These compare addresses, not contents. A reader that made a second tenant or user for a
    // reference would still produce the same XML, but would fail here.
    EXPECT_EQ(User->Tenant(), Copy->Tenants().GetItem(0));
    EXPECT_EQ(User->Memberships().GetItem(0), Copy->UserGroups().GetItem(0));
    const TTesselRemoteWorkspaceFolder* const CopyFolder = Copy->FileSpace().Folders().GetItem(0);
    EXPECT_EQ(CopyFolder->Tenant(), Copy->Tenants().GetItem(0));
    EXPECT_EQ(CopyFolder->Documents().GetItem(0)->UserAccess().GetItem(0)->User(), User);
    EXPECT_EQ(Copy->DataformatVersion(), u"6.0.173");
  }
}

// Removes one line at a time from a valid file. A group needs its Description even when it is
// empty, whereas a missing release is tolerated.
TEST_F(WorkspaceFormTest, RequiredElementsMustBePresent) {
  std::string XML = SavedXML(*B);
  // The indentation and the line end belong to the search text, so the whole line is cut out and
  // the rest stays well-formed XML.
  for (const char* Element : {"        <Name>Team</Name>\n", "        <Description />\n",
                              "  <DataformatRelease>6.0.173</DataformatRelease>\n",
                              "                <Name>Plan</Name>\n"}) {
    // A new copy per round, so exactly one element is missing each time.
    std::string Broken = XML;
    const std::size_t At = Broken.find(Element);
    // Stops with the element's name if the layout has changed; erase would otherwise throw for a
    // position of npos.
    ASSERT_NE(At, std::string::npos) << Element;
    Broken.erase(At, std::string(Element).size());
    auto Copy = TTesselRemoteWorkspace::Create();
    if (std::string(Element).find("DataformatRelease") != std::string::npos) {
      // A file without a release is read as an older one.
      EXPECT_NO_THROW(LoadXML(*Copy, Broken));
    } else {
      EXPECT_THROW(LoadXML(*Copy, Broken), ETesselDataObjectReaderError) << Element;
    }
  }
}

// --- Data format -----------------------------------------------------------------------

TEST_F(WorkspaceTest, TheDataFormatOfAFileIsChecked) {
  struct TCase {
    const char* Release; // nullptr: no element
    bool Refused;
  };
  // Releases are compared part by part as numbers. As text, 6.0.53 would sort after 6.0.173
  // because 5 is greater than 1, and would be refused; as numbers 53 is below 173 and the file is
  // read. The shorter 6.1 and 7 are newer because an earlier part is already greater.
  const TCase Cases[] = {{"6.0.174", true},  {"6.1", true},     {"7", true},
                         {"6.0.173", false}, {"6.0.53", false}, {nullptr, false}};
  for (const TCase& Case : Cases) {
    // The case without a release still carries a user, so a file with real content is read as an
    // older one.
    const std::string Body =
        Case.Release == nullptr
            ? "  <Users>\n    <Items>\n      <Item Class=\"TTesselRemoteWorkspaceUser\" "
              "ID=\"{00000000-0000-0000-0000-000000000002}\">\n        <Name>Anna</Name>\n"
              "      </Item>\n    </Items>\n  </Users>\n"
            : std::string("  <DataformatRelease>") + Case.Release + "</DataformatRelease>\n";
    TWorkspaceBuilder B;
    // This user shows whether a refused load had already emptied the workspace: the release must
    // be checked before the old content is dropped.
    B.User(u"Keep");
    if (Case.Refused) {
      try {
        LoadXML(*B, Document(Body));
        // Reached only if the load did not throw. The try block is used here because the message
        // is compared too, which EXPECT_THROW alone does not do.
        ADD_FAILURE() << Case.Release << " was read";
      } catch (const EDataFormatError& E) {
        EXPECT_EQ(ToUtf8(E.Message()),
                  std::string("Neues Datenformat \"") + Case.Release +
                      "\" erkannt, aber diese Velora Version erwartet Datenformat \"6.0.173\". "
                      "Bitte updaten Sie Velora.");
      }
      EXPECT_EQ(B->Users().GetItem(0)->Name(), u"Keep") << "a refused file changes nothing";
    } else {
      EXPECT_NO_THROW(LoadXML(*B, Document(Body))) << (Case.Release ? Case.Release : "none");
      // After reading, the workspace carries the program's own release and not the file's: 6.0.53
      // in the file also ends as 6.0.173.
      EXPECT_EQ(B->DataformatVersion(), u"6.0.173");
    }
  }
}

TEST_F(WorkspaceTest, OlderFilesGetTheBroadValueOfTheTeamRestrictedRightsOnTheFileSpace) {
  TWorkspaceBuilder B;
  auto* U = B.User(u"Anna");
  auto* G = B.Group(u"Team");
  // In an older file, EditClasses, EditTimeTableEvents and EditSupervisions go from 2 to 3 on the
  // file space. EditStandIns stays 2 because its policy is not converted, and EditRooms stays 1
  // because only the value 2 is changed. The folder's EditClasses keeps its 2.
  B.Access(B.Root(), U,
           {{u"velora.EditClasses", 2},
            {u"velora.EditTimeTableEvents", 2},
            {u"velora.EditStandIns", 2},
            {u"velora.EditRooms", 1}});
  B.Access(B.Root(), G, {{u"velora.EditSupervisions", 2}});
  auto* F = B.Folder(B.Root(), u"F");
  B.Access(*F, U, {{u"velora.EditClasses", 2}});
  // Written once and reused, so the runs below differ in nothing but the release.
  const std::string Current = SavedXML(*B);
  // Swaps the release in the saved text, or takes the element out for an empty argument, loads the
  // result into a new workspace and returns its permission values.
  auto ValuesAfterReading = [&](const std::string& ARelease) {
    std::string XML = Current;
    const std::string Tag = "<DataformatRelease>6.0.173</DataformatRelease>";
    XML.replace(XML.find(Tag), Tag.size(),
                ARelease.empty() ? "" : "<DataformatRelease>" + ARelease + "</DataformatRelease>");
    auto Copy = TTesselRemoteWorkspace::Create();
    LoadXML(*Copy, XML);
    // The order of the values is the order of the loops: the file space's four user permissions,
    // its one group permission, then the folder's one user permission. Position 5 is therefore the
    // group's and position 6 the folder's.
    std::vector<std::int32_t> Values;
    for (const TTesselRemoteWorkspaceAbstractFile* Node :
         {static_cast<TTesselRemoteWorkspaceAbstractFile*>(&Copy->FileSpace()),
          static_cast<TTesselRemoteWorkspaceAbstractFile*>(
              Copy->FileSpace().Folders().GetItem(0))}) {
      for (TTesselDataObject* Entry : Node->UserAccess()) {
        for (TTesselDataObject* P :
             static_cast<TTesselRemoteWorkspaceAccess*>(Entry)->Permissions()) {
          Values.push_back(static_cast<TTesselRemoteWorkspacePermission*>(P)->Value());
        }
      }
      for (TTesselDataObject* Entry : Node->UserGroupAccess()) {
        for (TTesselDataObject* P :
             static_cast<TTesselRemoteWorkspaceAccess*>(Entry)->Permissions()) {
          Values.push_back(static_cast<TTesselRemoteWorkspacePermission*>(P)->Value());
        }
      }
    }
    EXPECT_EQ(Copy->DataformatVersion(), u"6.0.173");
    return Values;
  };
  // Only the listed policies, only 2, only on the file space; only older files.
  const std::vector<std::int32_t> Converted = {3, 3, 2, 1, 3, 2};
  // The values exactly as they were set above, in the same order.
  const std::vector<std::int32_t> Kept = {2, 2, 2, 1, 2, 2};
  EXPECT_EQ(ValuesAfterReading("6.0.172"), Converted);
  // A file without a release counts as older than the conversion, so it is converted like 6.0.172.
  EXPECT_EQ(ValuesAfterReading(""), Converted);
  // In a current file 2 already has its narrower meaning. Converting it here would widen the right
  // each time a saved workspace is read.
  EXPECT_EQ(ValuesAfterReading("6.0.173"), Kept);
}

// --- File names and look-ups ---------------------------------------------------------------

TEST_F(WorkspaceTest, ADocumentsFileNameIsPrefixIDAndExtensionInTheRootFolder) {
  TWorkspaceBuilder B;
  B->SetRootFolder(u"/srv/velora");
  auto* D = B.Document(B.Root(), u"Plan", u"A", u"b");
  // The ID 10 ends in the hexadecimal digit a, so the expected name also shows that the digits are
  // written in lower case.
  D->SetID(Guid(10));
  EXPECT_EQ(D->FileName(), u"/srv/velora/A-00000000-0000-0000-0000-00000000000a.b");
  // Empty parts are allowed and keep their separators: the hyphen stays in front of the ID and the
  // dot stays behind it.
  D->SetFilePrefix(u"");
  D->SetFileExtension(u"");
  EXPECT_EQ(D->FileName(), u"/srv/velora/-00000000-0000-0000-0000-00000000000a.");
  // Each byte differs, so a swapped field or byte order would show. D1 keeps its leading zero as
  // 0a1b2c3d, and the first two bytes of D4 form the fourth group, 8293, with the other six in the
  // last one.
  TGUID Mixed;
  Mixed.D1 = 0x0A1B2C3D;
  Mixed.D2 = 0x4E5F;
  Mixed.D3 = 0x6071;
  Mixed.D4 = {0x82, 0x93, 0xA4, 0xB5, 0xC6, 0xD7, 0xE8, 0xF9};
  D->SetID(Mixed);
  EXPECT_EQ(D->LocalFileName(), u"-0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9.");

  // A part that could leave the folder, or name no file, gives no file name.
  for (const UStringView Unsafe :
       {UStringView(u"a/b"), UStringView(u"..\\x"), UStringView(u"a\0b", 3), UStringView(u"a\nb"),
        UStringView(u"\u0085"), UStringView(u"\u007F"), UStringView(u"."), UStringView(u"..")}) {
    // Each text is tried once as prefix and once as extension, with a harmless partner, so a check
    // of only one part would fail. The list covers both path separators, control characters and
    // the names made of dots alone. The text with the NUL has its length given, since it would
    // otherwise end at the NUL.
    for (const bool AsPrefix : {true, false}) {
      D->SetFilePrefix(AsPrefix ? Unsafe : u"p");
      D->SetFileExtension(AsPrefix ? u"e" : Unsafe);
      EXPECT_FALSE(D->HasSafeFileName());
      // The result is empty even though a root folder is set, so a caller can detect the case by
      // testing for an empty name.
      EXPECT_EQ(D->FileName(), u"") << ToUtf8(UString(Unsafe)) << AsPrefix;
    }
  }
  // A name with dots inside is fine.
  D->SetFilePrefix(u"..a");
  D->SetFileExtension(u"plan.xml");
  // Dots are refused only when a part consists of nothing but one or two of them, or comes with a
  // separator; here other characters follow.
  EXPECT_TRUE(D->HasSafeFileName());
}

// Users, tenants and document file names are found regardless of the case of A to Z, user groups
// only by their exact spelling.
TEST_F(WorkspaceTest, LookUpsFoldOnlyWhereTheyShould) {
  TWorkspaceBuilder B;
  auto* Anna = B.User(u"Anna");
  // Differs from the first user only in case, so the search for anna below has two candidates and
  // must return the one that comes first in the list.
  B.User(u"ANNA");
  auto* Team = B.Group(u"Team");
  auto* LowerTeam = B.Group(u"team");
  auto* Tenant = B.Tenant(u"Schule");
  EXPECT_EQ(B->Users().Find(u"anna"), Anna);
  EXPECT_EQ(B->Users().Find(u"\u00C4nna"), nullptr) << "only A-Z fold";
  EXPECT_EQ(B->UserGroups().Find(u"team"), LowerTeam);
  EXPECT_EQ(B->UserGroups().Find(u"Team"), Team);
  EXPECT_EQ(B->UserGroups().Find(u"TEAM"), nullptr);
  EXPECT_EQ(B->Tenants().Find(u"SCHULE"), Tenant);

  auto* F = B.Folder(B.Root(), u"F");
  auto* Sub = B.Folder(*F, u"Sub");
  auto* Deep = B.Document(*Sub, u"Deep", u"Plan", u"xml");
  auto* Removed = B.Document(*F, u"Gone", u"Old", u"xml");
  // Removed and disabled documents are still found, both by ID and by file name; a caller that
  // wants live ones must test for that.
  Removed->SetRemoved(true);
  Removed->SetEnabled(false);
  // The separator in the prefix leaves this document without a file name. It can be found by ID,
  // but must not match the search for an empty name further down.
  auto* Unsafe = B.Document(B.Root(), u"Unsafe", u"../x", u"xml");
  EXPECT_EQ(B.Root().FindDocument(Deep->ID()), Deep);
  EXPECT_EQ(B.Root().FindDocument(Removed->ID()), Removed);
  EXPECT_EQ(B.Root().FindDocument(Unsafe->ID()), Unsafe);
  UString Upper = Deep->FileName();
  // Shifts a to z by 32, the distance to the capitals in ASCII, and leaves digits, hyphens and the
  // dot alone. The search must still find the document by this spelling.
  for (char16_t& C : Upper) {
    C = static_cast<char16_t>(C >= u'a' && C <= u'z' ? C - 32 : C);
  }
  EXPECT_EQ(B.Root().FindDocument(Upper), Deep);
  EXPECT_EQ(B.Root().FindDocument(Removed->FileName()), Removed);
  EXPECT_EQ(B.Root().FindDocument(u""), nullptr) << "a document without a file name is no match";
  EXPECT_EQ(B.Root().FindDocument(Guid(200)), nullptr);
  // The own documents come before the subfolders'.
  auto* Twin = B.Document(*Sub, u"Twin");
  // Lies in F itself, while Twin lies in F's subfolder and was created earlier. Searching from F
  // must return Near, which rules out a search that goes into subfolders first.
  auto* Near = B.Document(*F, u"Near");
  Near->SetID(Twin->ID() == Guid(1) ? Guid(2) : Twin->ID()); // not registrable twice
  EXPECT_EQ(F->FindDocument(Near->ID()), Near);
}

// Covers what an object derives from its place: administrator rights from the tenant, parents and
// folders from the tree, and the workspace from the owner.
TEST_F(WorkspaceTest, NodesAndPartiesKnowWhereTheyStand) {
  TWorkspaceBuilder B;
  auto* Tenant = B.Tenant(u"T");
  auto* Sub = B.User(u"Sub", Tenant);
  auto* Admin = B.User(u"Admin");
  // Both users get the same flag. IsAdmin is true only for the one without a tenant, so the flag
  // alone must not be taken for full rights.
  Sub->SetAdmin(true);
  Admin->SetAdmin(true);
  EXPECT_FALSE(Sub->IsAdmin()) << "a sub-administrator";
  EXPECT_TRUE(Admin->IsAdmin());
  // No type was set, so this is the type a new user starts with.
  EXPECT_EQ(Admin->UserTypeAsString(), u"Lehrer");
  // The last entry, 6, lies just past utGast with its 5 and shows that an unknown number gives an
  // empty text.
  const std::pair<TVELUserType, const char16_t*> Types[] = {
      {TVELUserType::utStudent, u"Sch\u00FCler"},
      {TVELUserType::utClass, u"Klasse"},
      {TVELUserType::utAdmin, u"Administrator"},
      {TVELUserType::utStaff, u"Mitarbeiter"},
      {TVELUserType::utGast, u"Gast"},
      {static_cast<TVELUserType>(6), u""}};
  for (const auto& [Type, Text] : Types) {
    EXPECT_EQ(UserTypeAsString(Type), Text);
  }
  auto* F = B.Folder(B.Root(), u"F");
  auto* G = B.Folder(*F, u"G");
  auto* Top = B.Document(B.Root(), u"Top");
  auto* Inner = B.Document(*G, u"Inner");
  EXPECT_EQ(B.Root().Parent(), nullptr);
  EXPECT_EQ(F->Parent(), &B.Root());
  // Parent returns the file space here, but ParentFolder returns null because the file space is
  // not a folder. The same holds for Folder of a document that lies directly in the file space.
  EXPECT_EQ(F->ParentFolder(), nullptr);
  EXPECT_EQ(G->ParentFolder(), F);
  EXPECT_EQ(Top->Folder(), nullptr);
  EXPECT_EQ(Top->Parent(), &B.Root());
  EXPECT_EQ(Inner->Folder(), G);
  EXPECT_EQ(Inner->Workspace(), B.Get());
  EXPECT_EQ(Admin->Workspace(), B.Get());
  EXPECT_EQ(B->Users().Workspace(), B.Get());
  EXPECT_EQ(Inner->UserAccess().AbstractFile(), Inner);
  EXPECT_EQ(G->Documents().Folder(), G);
  EXPECT_EQ(G->Folders().ParentFolder(), G);
  // A user made in memory may not change its password, a stored one without the element may.
  EXPECT_FALSE(Admin->CanChangePassword());
  // The element is missing from this text, so what is tested is the value the reader falls back
  // to, not the one a new object has.
  auto Copy = TTesselRemoteWorkspace::Create();
  LoadXML(*Copy,
          Document("  <Users>\n    <Items>\n      <Item Class=\"TTesselRemoteWorkspaceUser\" "
                   "ID=\"{00000000-0000-0000-0000-000000000002}\">\n        <Name>A</Name>\n"
                   "      </Item>\n    </Items>\n  </Users>\n"));
  EXPECT_TRUE(Copy->Users().GetItem(0)->CanChangePassword());
}

TEST_F(WorkspaceTest, TheStoredClassesAreRegisteredUnderTheirOwnNames) {
  // These are the classes whose names may appear in a file. Renaming one changes the stored form,
  // and files written earlier would no longer find their class.
  const TTesselDataClass* const Expected[] = {
      &TTesselRemoteWorkspaceDocument::StaticDataClass(),
      &TTesselRemoteWorkspaceFileSpace::StaticDataClass(),
      &TTesselRemoteWorkspaceFolder::StaticDataClass(),
      &TTesselRemoteWorkspacePermission::StaticDataClass(),
      &TTesselRemoteWorkspaceTenant::StaticDataClass(),
      &TTesselRemoteWorkspaceUser::StaticDataClass(),
      &TTesselRemoteWorkspaceUserAccess::StaticDataClass(),
      &TTesselRemoteWorkspaceUserGroup::StaticDataClass(),
      &TTesselRemoteWorkspaceUserGroupAccess::StaticDataClass()};
  for (const TTesselDataClass* Class : Expected) {
    // Compares addresses, so a second class registered under the same name would be noticed.
    EXPECT_EQ(DataClassRegistry().GetClass(Class->ClassName()), Class);
    EXPECT_EQ(Class->PublicClassName, Class->ClassName());
  }
  // The bases and lists are not stored by name: a file naming one is refused.
  EXPECT_EQ(DataClassRegistry().GetClass(u"TTesselRemoteWorkspaceAbstractFile"), nullptr);
  EXPECT_EQ(DataClassRegistry().GetClass(u"TTesselRemoteWorkspaceParty"), nullptr);
}

// --- Clean-ups ------------------------------------------------------------------------------

class WorkspaceCleanUpTest : public WorkspaceTest {
protected:
  // Builds the references a removal has to clean up. Deep has three user entries, for Anna,
  // SubAdmin and Anna again, and one group entry for Team. G has group entries for Team and Other,
  // and the file space has one for Anna. The tenant is set on a user, a group and two nested
  // folders.
  WorkspaceCleanUpTest() {
    Tenant = B.Tenant(u"T");
    SubAdmin = B.User(u"Sub", Tenant);
    SubAdmin->SetAdmin(true);
    Anna = B.User(u"Anna");
    Team = B.Group(u"Team", {Anna, SubAdmin});
    Other = B.Group(u"Other", {Anna});
    Team->SetTenant(Tenant);
    F = B.Folder(B.Root(), u"F");
    F->SetTenant(Tenant);
    G = B.Folder(*F, u"G");
    G->SetTenant(Tenant);
    Deep = B.Document(*G, u"Deep");
    B.Access(B.Root(), Anna, {{u"velora.Login", 2}});
    B.Access(*Deep, Anna, {{u"velora.Document.Open", 2}});
    B.Access(*Deep, SubAdmin);
    B.Access(*Deep, Anna); // a second entry of the same user goes too
    B.Access(*Deep, Team, {{u"velora.Document.Edit", 2}});
    B.Access(*G, Team);
    B.Access(*G, Other);
  }

  TWorkspaceBuilder B;
  TTesselRemoteWorkspaceTenant* Tenant = nullptr;
  TTesselRemoteWorkspaceUser* SubAdmin = nullptr;
  TTesselRemoteWorkspaceUser* Anna = nullptr;
  TTesselRemoteWorkspaceUserGroup* Team = nullptr;
  TTesselRemoteWorkspaceUserGroup* Other = nullptr;
  TTesselRemoteWorkspaceFolder* F = nullptr;
  TTesselRemoteWorkspaceFolder* G = nullptr;
  TTesselRemoteWorkspaceDocument* Deep = nullptr;
};

TEST_F(WorkspaceCleanUpTest, AFreedTenantLeavesItsUsersWithoutTenantAndAdministratorRights) {
  B->Tenants().Remove(Tenant);
  EXPECT_EQ(SubAdmin->Tenant(), nullptr);
  // Admin is the bare flag. It has to be cleared together with the tenant: an administrator
  // without a tenant counts as a full one, so a sub-administrator would otherwise gain rights when
  // the tenant is removed.
  EXPECT_FALSE(SubAdmin->Admin());
  EXPECT_EQ(Team->Tenant(), nullptr);
  EXPECT_EQ(F->Tenant(), nullptr);
  EXPECT_EQ(G->Tenant(), nullptr);
}

TEST_F(WorkspaceCleanUpTest, AFreedUserLeavesNoAccessEntryAndNoMembership) {
  // From here on Anna must not be used; the checks go through the objects that referred to her.
  B->Users().Remove(Anna);
  EXPECT_EQ(B.Root().UserAccess().Count(), 0);
  // Of the three entries both of Anna's are gone, so the clean-up has to go on after the first
  // hit.
  EXPECT_EQ(Deep->UserAccess().Count(), 1);
  EXPECT_EQ(Deep->UserAccess().GetItem(0)->User(), SubAdmin);
  EXPECT_EQ(Team->Members().Count(), 1);
  EXPECT_EQ(Other->Members().Count(), 0);
  // What is left still saves and reads: nothing points at the freed user.
  auto Copy = TTesselRemoteWorkspace::Create();
  EXPECT_NO_THROW(LoadXML(*Copy, SavedXML(*B)));
  EXPECT_EQ(Copy->Users().Count(), 1);
}

TEST_F(WorkspaceCleanUpTest, AFreedGroupLeavesNoAccessEntryAndNoMembership) {
  B->UserGroups().Remove(Team);
  EXPECT_EQ(Deep->UserGroupAccess().Count(), 0);
  // The entry of the other group in the same list must survive.
  EXPECT_EQ(G->UserGroupAccess().Count(), 1);
  EXPECT_EQ(G->UserGroupAccess().GetItem(0)->UserGroup(), Other);
  EXPECT_EQ(Anna->Memberships().Count(), 1);
  EXPECT_EQ(Anna->Memberships().GetItem(0), Other);
  EXPECT_EQ(SubAdmin->Memberships().Count(), 0);
}

TEST_F(WorkspaceCleanUpTest, ReadingIntoAFilledWorkspaceLeavesNoStaleReference) {
  // The file space stays through the reset; a file without one keeps it, but
  // nothing in it may point at the parties that went.
  LoadXML(*B, Document("  <DataformatRelease>6.0.173</DataformatRelease>\n"));
  // The parties were removed by the load, so the fixture's pointers to them are no longer usable.
  // F, G and Deep stay valid because the file space was kept.
  EXPECT_EQ(B->Users().Count(), 0);
  EXPECT_EQ(B.Root().Folders().Count(), 1);
  // Entries whose party is gone are dropped as a whole, not kept with an empty reference.
  EXPECT_EQ(Deep->UserAccess().Count(), 0);
  EXPECT_EQ(G->UserGroupAccess().Count(), 0);
  EXPECT_EQ(G->Tenant(), nullptr);
  EXPECT_NO_THROW(SavedXML(*B));
}

TEST_F(WorkspaceCleanUpTest, CopyReferencesGivesANewGroupWhatTheSourceHas) {
  auto* Copy = B.Group(u"Copy");
  // Enters the new group in the memberships of the source's users and gives it access entries
  // wherever the source has one. Copy's own member list is left to the caller, so the two sides of
  // the membership do not match yet.
  Copy->CopyReferences(Team);
  EXPECT_TRUE(Anna->Memberships().Contains(Copy));
  EXPECT_TRUE(SubAdmin->Memberships().Contains(Copy));
  EXPECT_EQ(Copy->Members().Count(), 0) << "Members is not touched";
  ASSERT_EQ(Deep->UserGroupAccess().Count(), 2);
  // The new entry is appended, so Team's own entry stays at index 0.
  const TTesselRemoteWorkspaceUserGroupAccess* const Added = Deep->UserGroupAccess().GetItem(1);
  EXPECT_EQ(Added->UserGroup(), Copy);
  ASSERT_EQ(Added->Permissions().Count(), 1);
  EXPECT_EQ(Added->Permissions().GetItem(0)->PolicyName(), u"velora.Document.Edit");
  EXPECT_EQ(Added->Permissions().GetItem(0)->Value(), 2);
  // The permission must be an object of its own; if both entries shared one, changing the right of
  // one group would change the other's.
  EXPECT_NE(Added->Permissions().GetItem(0),
            Deep->UserGroupAccess().GetItem(0)->Permissions().GetItem(0));
  EXPECT_EQ(G->UserGroupAccess().Count(), 3);
  EXPECT_EQ(G->UserGroupAccess().GetItem(2)->UserGroup(), Copy);
}

// --- Name checks of replayed changes ---------------------------------------------------------

class WorkspacePlaybackTest : public WorkspaceTest {
protected:
  // The target is loaded from the source's saved form before the change log is activated. Both
  // sides then start with the same objects and IDs, and the log contains only what a test does
  // afterwards.
  WorkspacePlaybackTest() {
    Anna = B.User(u"Anna");
    Team = B.Group(u"Team");
    F = B.Folder(B.Root(), u"F");
    Other = B.Folder(B.Root(), u"Other");
    Plan = B.Document(*F, u"Plan", u"p", u"xml");
    Old = B.Document(*F, u"Old");
    // Marked as removed before the copy is taken, so the target knows it as removed as well.
    Old->SetRemoved(true);
    Target = TTesselRemoteWorkspace::Create();
    LoadBinary(*Target, SavedBinary(*B));
    B->ChangeLog().SetUserName(u"Anna");
    B->ChangeLog().Activate();
  }
  // Plays the source's changes back into the copy; the conflict's message, or
  // empty when it was accepted.
  std::string Replay() {
    // A second log under another user's name receives the changes by way of a stream, so writing
    // and reading the log are tested along with the play-back. The source's log is not emptied
    // here: a test calls Clear between steps, or the next replay would repeat the earlier changes.
    TTesselDataChangeLog Travelled(u"Bert");
    TMemoryStream Stream;
    B->ChangeLog().SaveToStream(Stream);
    // Saving leaves the position at the end, so without going back there would be nothing to read.
    Stream.SetPosition(0);
    Travelled.LoadFromStream(Stream);
    try {
      Travelled.Playback(*Target, u"Bert");
    } catch (const ETesselDataConflict& E) {
      // Only a conflict of this kind is an expected refusal; an exception of another type leaves
      // the helper and fails the test.
      EXPECT_EQ(E.ConflictType(), TTesselDataConflictType::ctSemanticConflict);
      return ToUtf8(E.Message());
    }
    return std::string();
  }
  // Condenses the target to one line: user names, then name and prefix of the documents in its
  // first folder, each followed by a comma. The untouched target gives Anna,Plan/p,Old/, because
  // Old has an empty prefix.
  std::string TargetNames() const {
    std::string Result;
    for (TTesselDataObject* U : Target->Users()) {
      Result += ToUtf8(static_cast<TTesselRemoteWorkspaceUser*>(U)->Name()) + ",";
    }
    for (TTesselDataObject* D : Target->FileSpace().Folders().GetItem(0)->Documents()) {
      const auto* Doc = static_cast<TTesselRemoteWorkspaceDocument*>(D);
      Result += ToUtf8(Doc->Name() + u"/" + Doc->FilePrefix()) + ",";
    }
    return Result;
  }

  TWorkspaceBuilder B;
  TTesselRemoteWorkspaceUser* Anna = nullptr;
  TTesselRemoteWorkspaceUserGroup* Team = nullptr;
  TTesselRemoteWorkspaceFolder* F = nullptr;
  TTesselRemoteWorkspaceFolder* Other = nullptr;
  TTesselRemoteWorkspaceDocument* Plan = nullptr;
  TTesselRemoteWorkspaceDocument* Old = nullptr;
  TTesselDataPtr<TTesselRemoteWorkspace> Target;
};

TEST_F(WorkspacePlaybackTest, ADuplicatePartyNameIsRefusedFoldingAToZ) {
  B.User(u"ANNA");
  EXPECT_EQ(Replay(), "Der Name \"ANNA\" ist bereits vorhanden");
  EXPECT_EQ(TargetNames(), "Anna,Plan/p,Old/,") << "the play-back was rolled back";
  // Group look-ups are exact, the check is not.
  B->ChangeLog().Clear();
  // The look-up would tell team and Team apart, but a new party is still refused when its name
  // differs from a present one only in case.
  B.Group(u"team");
  EXPECT_EQ(Replay(), "Der Name \"team\" ist bereits vorhanden");
  B->ChangeLog().Clear();
  // This replay must succeed, since the rename below needs Bert to exist in the target too.
  auto* Bert = B.User(u"Bert");
  EXPECT_EQ(Replay(), "");
  B->ChangeLog().Clear();
  // A rename is checked like a new party. The target still has Anna, so anna is taken.
  Bert->SetName(u"anna");
  EXPECT_EQ(Replay(), "Der Name \"anna\" ist bereits vorhanden");
}

// Adding a party that already exists to a list must not be mistaken for a new party whose name is
// taken. The reference has to lead to the target's own user.
TEST_F(WorkspacePlaybackTest, MembershipsAreNoNameCheck) {
  Team->Members().Add(Anna);
  Anna->Memberships().Add(Team);
  EXPECT_EQ(Replay(), "");
  EXPECT_EQ(Target->UserGroups().GetItem(0)->Members().GetItem(0), Target->Users().GetItem(0));
}

TEST_F(WorkspacePlaybackTest, DocumentAndFolderNamesCountOnlyLiveSiblings) {
  // Old is marked as removed, so its name is free in any spelling. The replay goes through and
  // Plan is called OLD in the target from now on.
  Plan->SetName(u"OLD");
  EXPECT_EQ(Replay(), "") << "the name of a removed sibling is free";
  B->ChangeLog().Clear();
  B.Document(*Other, u"plan");
  EXPECT_EQ(Replay(), "") << "a sibling in another folder does not count";
  B->ChangeLog().Clear();
  // Refused because of Plan, which the first replay renamed to OLD, and not because of the removed
  // document Old.
  B.Document(*F, u"old");
  EXPECT_EQ(Replay(), "Der Name \"old\" ist bereits vorhanden");
  B->ChangeLog().Clear();
  // Folders are checked against their sibling folders; f clashes with F once case is ignored.
  Other->SetName(u"f");
  EXPECT_EQ(Replay(), "Der Name \"f\" ist bereits vorhanden");
}

TEST_F(WorkspacePlaybackTest, AReplayedUnsafeFileNameIsRefused) {
  Plan->SetFilePrefix(u"../../etc/x");
  // The message names the offending part, here the prefix, and not a complete file name.
  EXPECT_EQ(Replay(), "Der Dateiname \"../../etc/x\" ist nicht zul\xC3\xA4ssig");
  EXPECT_EQ(TargetNames(), "Anna,Plan/p,Old/,");
  B->ChangeLog().Clear();
  Plan->SetFilePrefix(u"p");
  // The log is emptied on both sides of the reset, so neither the refused prefix nor its
  // correction is replayed with the next change.
  B->ChangeLog().Clear();
  B.Document(*Other, u"New", u"n", u"..");
  EXPECT_EQ(Replay(), "Der Dateiname \"..\" ist nicht zul\xC3\xA4ssig");
  // Changes made on the server itself are not checked.
  EXPECT_EQ(Other->Documents().GetItem(0)->FileExtension(), u"..");
}

} // namespace
} // namespace velora::workspacetest
