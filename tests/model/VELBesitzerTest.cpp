/*
 * Checks of three kinds of model records: the owner record, the lesson layout with its eleven
 * contents, and the parameter set for automatic scheduling. Each is written to XML and binary,
 * compared with an exact text or byte sequence, and read back. The owner record gets the most
 * attention, because one element name serves two of its properties and because it keeps elements
 * it does not know. Stamps are cleared before a golden comparison, and the storage's file version
 * serves as the count of recorded changes.
 */
#include "MasterDataTestSupport.h"

#include "dataobjects/TesselDataChangeLog.h"
#include "model/VELBesitzer.h"

#include <cstring>
#include <functional>
#include <string>

namespace velora::modeltest {
namespace {

const TGUID OwnerID = StringToGUID(u"{7E100000-0000-0000-0000-000000000001}");
const TGUID SecondOwnerID = StringToGUID(u"{7E100000-0000-0000-0000-000000000002}");
const TGUID ContentID = StringToGUID(u"{7E100000-0000-0000-0000-000000000003}");
const TGUID ParametersID = StringToGUID(u"{7E100000-0000-0000-0000-000000000004}");
const TGUID LayoutID = StringToGUID(u"{7E100000-0000-0000-0000-000000000005}");

// The ID of the layout's content number N (1..11).
TGUID LayoutContentID(int N) {
  TGUID Result = StringToGUID(u"{7E110000-0000-0000-0000-000000000000}");
  // D4[7] is the last byte of the GUID, so N = 11 gives an ID whose text ends in 0B.
  Result.D4[7] = static_cast<std::uint8_t>(N);
  return Result;
}

// A document that is no model document and so states no data-format
// release, as the server's site file: it holds one owner record.
class TSiteStorage : public TTesselDataStorage {
  VELORA_DATA_CLASS(TSiteStorage, TTesselDataStorage, u"TestSiteStorage", u"Testdokument")
public:
  TTesselDataPtr<TVELBesitzer> Besitzer;

  // The record is saved under the element name Owner, whatever the member is called.
  void DefineDataProperties(TTesselDataProperties& P) override {
    inherited::DefineDataProperties(P);
    P.DataObject(u"Owner", Besitzer);
  }

protected:
  void InitProperties() override {
    inherited::InitProperties();
    // Created after the inherited part is set up, with this storage as the one it belongs to, so
    // Besitzer is there as soon as the storage is.
    Besitzer = TVELBesitzer::Create(this);
  }
  void FreeProperties() override {
    // Reverse order of InitProperties: the record goes first, while the inherited part of its
    // storage still stands.
    Besitzer.reset();
    inherited::FreeProperties();
  }
};

// Each test starts with an empty storage of its own, so positions in Items and change counts are
// not affected by other tests.
class VELBesitzerTest : public ModelTest {
protected:
  VELBesitzerTest() { Storage = TTestModelStorage::Create(); }

  // Puts a new object under a fixed ID into Items and returns a borrowed pointer. The first object
  // added is Items->GetItem(0).
  template <class T> T* Add(const TGUID& AnID) {
    TTesselDataPtr<T> Object = T::Create(Storage.get(), AnID);
    T* Result = Object.get();
    Storage->Items->Add(Object.release());
    return Result;
  }

  // The file version rises by one for each recorded change, so tests take it before an action and
  // compare the difference afterwards.
  std::int64_t Changes() const { return Storage->FileVersion(); }

  TTesselDataPtr<TTestModelStorage> Storage;
};

// --- Owner record -----------------------------------------------------------------------------

// Every value set, an unknown element of a newer client in the middle.
const char* const FullOwnerBody = R"(  <Items>
    <Items>
      <Item Class="Owner" ID="{7E100000-0000-0000-0000-000000000001}">
        <CID>7</CID>
        <Email>info@schule.de</Email>
        <Homepage>www.schule.de</Homepage>
        <Identification>ID-1</Identification>
        <Country>DE</Country>
        <DName>Schule am See</DName>
        <Name1>Gymnasium</Name1>
        <Name2>am See</Name2>
        <Name3>Nord</Name3>
        <ZipCode>12345</ZipCode>
        <Region>NRW</Region>
        <Remarks>keine</Remarks>
        <Site>Amt 4</Site>
        <SchoolType>Gymnasium</SchoolType>
        <City>Seestadt</City>
        <Street>Uferweg 1</Street>
        <Name>Gym</Name>
        <Site>Campus A</Site>
        <Token>a1b2c3</Token>
        <Responsible>Frau Berg</Responsible>
        <Motto>Lernen &amp; Leben</Motto>
      </Item>
    </Items>
  </Items>
)";

// The body names Site twice: the first is read as Dienststelle (Amt 4), the second as Site (Campus
// A). The token is not checked through a getter here but by its line in the saved text.
TEST_F(VELBesitzerTest, GoldenXMLOfAFullRecordReadsAndWritesBack) {
  LoadXML(*Storage, Document(FullOwnerBody));
  ASSERT_EQ(Storage->Items->Count(), 1);
  auto* Owner = dynamic_cast<TVELBesitzer*>(Storage->Items->GetItem(0));
  ASSERT_NE(Owner, nullptr);
  EXPECT_EQ(Owner->Email(), u"info@schule.de");
  EXPECT_EQ(Owner->Homepage(), u"www.schule.de");
  EXPECT_EQ(Owner->Identifikation(), u"ID-1");
  EXPECT_EQ(Owner->Land(), u"DE");
  EXPECT_EQ(Owner->DisplayName(), u"Schule am See");
  EXPECT_EQ(Owner->Name1(), u"Gymnasium");
  EXPECT_EQ(Owner->Name2(), u"am See");
  EXPECT_EQ(Owner->Name3(), u"Nord");
  EXPECT_EQ(Owner->PLZ(), u"12345");
  EXPECT_EQ(Owner->Region(), u"NRW");
  EXPECT_EQ(Owner->Remarks(), u"keine");
  EXPECT_EQ(Owner->Dienststelle(), u"Amt 4");
  EXPECT_EQ(Owner->Schultyp(), u"Gymnasium");
  EXPECT_EQ(Owner->Stadt(), u"Seestadt");
  EXPECT_EQ(Owner->Strasse(), u"Uferweg 1");
  EXPECT_EQ(Owner->Name(), u"Gym");
  EXPECT_EQ(Owner->Site(), u"Campus A");
  EXPECT_EQ(Owner->Verantwortlich(), u"Frau Berg");
  EXPECT_EQ(Owner->CustomID(), u"7");
  // The unknown element goes after the known ones.
  std::string Expected = FullOwnerBody;
  const std::string Motto = "        <Motto>Lernen &amp; Leben</Motto>\n";
  // Motto already stands last in the body, so the expected text is the body unchanged. The
  // assertion makes sure that the element is really part of what is compared.
  ASSERT_NE(Expected.find(Motto), std::string::npos);
  Storage->ClearStamps();
  EXPECT_EQ(SavedXML(*Storage), Document(Expected));
}

// The head normally ends in an empty custom ID. Its last 12 characters are replaced by the text 7,
// because the record was read with that CID. Then follow 19 texts without names or separators, so
// their order alone tells a reader which property each belongs to.
TEST_F(VELBesitzerTest, GoldenBinaryHoldsTheTokenBetweenSiteAndResponsible) {
  LoadXML(*Storage, Document(FullOwnerBody));
  auto* Owner = static_cast<TVELBesitzer*>(Storage->Items->GetItem(0));
  TTestModelStorage::ClearStamps(*Owner);
  // Every text in row order; the unknown element has no place here.
  const std::string Expected =
      std::string(ModelObjectHead).replace(std::strlen(ModelObjectHead) - 12, 12, StringHex(u"7")) +
      StringHex(u"info@schule.de") + StringHex(u"www.schule.de") + StringHex(u"ID-1") +
      StringHex(u"DE") + StringHex(u"Schule am See") + StringHex(u"Gymnasium") +
      StringHex(u"am See") + StringHex(u"Nord") + StringHex(u"12345") + StringHex(u"NRW") +
      StringHex(u"keine") + StringHex(u"Amt 4") + StringHex(u"Gymnasium") + StringHex(u"Seestadt") +
      StringHex(u"Uferweg 1") + StringHex(u"Gym") + StringHex(u"Campus A") + StringHex(u"a1b2c3") +
      StringHex(u"Frau Berg");
  const std::vector<std::uint8_t> Binary = WrittenBinary(*Owner, Storage.get());
  EXPECT_EQ(ToHex(Binary), ToHex(hex(Expected)));

  // A binary read takes every value and keeps the unknown element the
  // record already holds, so the XML form still carries it.
  auto* Copy = Add<TVELBesitzer>(SecondOwnerID);
  // Gives the copy an unknown element and nothing else, so that every other value found later must
  // come from the binary read.
  ReadPropertiesFromXML(*Copy, Storage.get(), "  <Motto>neu</Motto>\n");
  ReadPropertiesFromBinary(*Copy, Storage.get(), Binary);
  EXPECT_EQ(Copy->Dienststelle(), u"Amt 4");
  EXPECT_EQ(Copy->Site(), u"Campus A");
  // Equal bytes cover the values that are not checked one by one, among them the custom ID and the
  // token.
  EXPECT_EQ(WrittenBinary(*Copy, Storage.get()), Binary);
  Storage->ClearStamps();
  EXPECT_NE(SavedXML(*Storage).find("<Motto>neu</Motto>"), std::string::npos);
}

// Writes the four combinations of empty and filled values. As soon as one of the two is filled,
// both elements are written, the empty one as a placeholder. Without it, Campus alone would be
// saved as a single Site element, and a reader of the current form takes a single one for
// Dienststelle.
TEST_F(VELBesitzerTest, EitherSiteValueWritesBothSiteElements) {
  struct TCase {
    const char16_t* Dienststelle;
    const char16_t* Site;
    const char* Body; // the two lines, or nothing
  };
  for (const TCase& Case : {
           // With both values empty there is nothing to tell apart, so neither element is written.
           TCase{u"", u"", ""},
           TCase{u"", u"Campus", "  <Site />\n  <Site>Campus</Site>\n"},
           TCase{u"Amt", u"", "  <Site>Amt</Site>\n  <Site />\n"},
           TCase{u"Amt", u"Campus", "  <Site>Amt</Site>\n  <Site>Campus</Site>\n"},
       }) {
    SCOPED_TRACE(ToUtf8(Case.Dienststelle) + "/" + ToUtf8(Case.Site));
    auto Owner = TVELBesitzer::Create(Storage.get(), OwnerID);
    // The smart pointer keeps the record until Add has returned and gives it up only in the next
    // line.
    Storage->Items->Add(Owner.get());
    TVELBesitzer* Record = Owner.release();
    Record->SetDienststelle(Case.Dienststelle);
    Record->SetSite(Case.Site);
    Storage->ClearStamps();
    const std::string Saved = SavedXML(*Storage);
    std::string Lines;
    // Collects the lines that hold a Site element. The search starts one character past the last
    // hit, and a closing tag does not match because of its slash. Each line is cut from the tag to
    // its line break and given two spaces, which makes it independent of how deep the record is
    // nested.
    for (std::size_t At = Saved.find("<Site"); At != std::string::npos;
         At = Saved.find("<Site", At + 1)) {
      Lines += "  " + Saved.substr(At, Saved.find('\n', At) + 1 - At);
    }
    EXPECT_EQ(Lines, Case.Body);
    // And each reads back into its own property.
    auto Read = TTestModelStorage::Create();
    LoadXML(*Read, Saved);
    const auto* Back = static_cast<TVELBesitzer*>(Read->Items->GetItem(0));
    EXPECT_EQ(Back->Dienststelle(), Case.Dienststelle);
    EXPECT_EQ(Back->Site(), Case.Site);
    // Empties the list so that the next round can use OwnerID again and finds only its own record
    // in the saved text.
    Storage->Items->Clear();
  }
}

// Reads the same elements under different releases. From 6.0.170 on, the first Site is
// Dienststelle and the second is Site. In 6.0.169 each one is Site, so with two elements the later
// value B remains. A document without a release needs two elements before the first counts as
// Dienststelle.
TEST_F(VELBesitzerTest, TheSiteElementsReadByReleaseAndDocument) {
  struct TCase {
    const char16_t* Release; // nullptr: the site file, no model document
    const char* Body;
    const char16_t* Dienststelle;
    const char16_t* Site;
  };
  // The Name element between the two shows that they need not be neighbours to be told apart.
  const char* const Two = "  <Site>A</Site>\n  <Name>N</Name>\n  <Site>B</Site>\n";
  const char* const One = "  <Site>A</Site>\n";
  // Dienststelle holds "old" before the read; a form without Dienststelle
  // leaves it as it is.
  for (const TCase& Case : {
           TCase{u"6.0.173", Two, u"A", u"B"},
           TCase{u"6.0.173", One, u"A", u""}, // a single one is Dienststelle's
           TCase{u"6.0.170", One, u"A", u""},
           TCase{u"6.0.169", One, u"old", u"A"}, // before Dienststelle existed
           TCase{u"6.0.169", Two, u"old", u"B"},
           TCase{u"6.0.173", "", u"", u""},
           TCase{nullptr, One, u"", u"A"}, // the site file knew Site alone
           TCase{nullptr, Two, u"A", u"B"},
       }) {
    SCOPED_TRACE(std::string(Case.Release ? ToUtf8(Case.Release) : "site file") + ": " + Case.Body);
    // Made in every round but used only where the case has no release; otherwise the model storage
    // with the given release does the reading.
    TTesselDataPtr<TSiteStorage> Site = TSiteStorage::Create();
    TTesselDataStorage* Reading = Site.get();
    if (Case.Release != nullptr) {
      Storage->Release = Case.Release;
      Reading = Storage.get();
    }
    auto Owner = TVELBesitzer::Create(Reading);
    // A value to recognise: it survives a read under 6.0.169, while the newer form and the site
    // file replace it, with an empty text if the form has none for it.
    Owner->SetDienststelle(u"old");
    ReadPropertiesFromXML(*Owner, Reading, Case.Body);
    EXPECT_EQ(Owner->Dienststelle(), Case.Dienststelle);
    EXPECT_EQ(Owner->Site(), Case.Site);
  }
}

// The form of 6.0.169 and before has 18 texts, one fewer than the current one: Dienststelle is
// missing between Remarks and Schultyp. A reader that ignored the release would put T into
// Dienststelle and shift each later text by one place.
TEST_F(VELBesitzerTest, OldBinaryFormsHaveNoDienststelle) {
  auto* Owner = Add<TVELBesitzer>(OwnerID);
  Owner->SetRemarks(u"R");
  Owner->SetSchultyp(u"T");
  Owner->SetSite(u"S");
  TTestModelStorage::ClearStamps(*Owner);
  // Ten empty texts, from Email to Region, stand before Remarks.
  const std::string Head = std::string(ModelObjectHead) + StringHex(u"") + StringHex(u"") +
                           StringHex(u"") + StringHex(u"") + StringHex(u"") + StringHex(u"") +
                           StringHex(u"") + StringHex(u"") + StringHex(u"") + StringHex(u"") +
                           StringHex(u"R");
  // Starts with Schultyp. Three empty texts follow for Stadt, Strasse and Name, then Site, the
  // token and Verantwortlich.
  const std::string Tail = StringHex(u"T") + StringHex(u"") + StringHex(u"") + StringHex(u"") +
                           StringHex(u"S") + StringHex(u"") + StringHex(u"");
  // The current form is the old one with a single empty text put between head and tail.
  EXPECT_EQ(ToHex(WrittenBinary(*Owner, Storage.get())), ToHex(hex(Head + StringHex(u"") + Tail)));
  for (const char16_t* Release : {u"6.0.169", u"6.0.100"}) {
    SCOPED_TRACE(ToUtf8(Release));
    Storage->Release = Release;
    auto Read = TVELBesitzer::Create(Storage.get());
    ReadPropertiesFromBinary(*Read, Storage.get(), hex(Head + Tail));
    EXPECT_EQ(Read->Remarks(), u"R");
    EXPECT_EQ(Read->Dienststelle(), u"");
    EXPECT_EQ(Read->Schultyp(), u"T");
    EXPECT_EQ(Read->Site(), u"S");
  }
  // A document that states no release reads the binary form it writes.
  TTesselDataPtr<TSiteStorage> Site = TSiteStorage::Create();
  Site->Besitzer->SetDienststelle(u"D");
  Site->Besitzer->SetSite(u"S");
  auto Read = TVELBesitzer::Create(Site.get());
  ReadPropertiesFromBinary(*Read, Site.get(), WrittenBinary(*Site->Besitzer, Site.get()));
  EXPECT_EQ(Read->Dienststelle(), u"D");
  EXPECT_EQ(Read->Site(), u"S");
}

// Mixes known and unknown elements in one form. The known ones go into their properties wherever
// they stand; the others are kept with their content and written after the known ones in the order
// they were read. A third Site has no property left to go to and is therefore kept like an unknown
// element.
TEST_F(VELBesitzerTest, UnknownElementsAreKeptWholeInTheirOrder) {
  auto* Owner = Add<TVELBesitzer>(OwnerID);
  ReadPropertiesFromXML(*Owner, Storage.get(),
                        "  <Later>1</Later>\n"
                        "  <Name>N</Name>\n"
                        "  <Empty />\n"
                        "  <Site>A</Site>\n  <Site>B</Site>\n  <Site>C</Site>\n"
                        "  <Spaced>  two  lines\n  </Spaced>\n"
                        "  <Coded>&lt;&#65;&#x20AC;&amp;x;&bad;</Coded>\n"
                        "  <Nested><Part>x</Part></Nested>\n"
                        "  <Attributed Kind=\"k\">y</Attributed>\n"
                        "  <Licence>\n    <Part>k&amp;1</Part>\n    <Part Of='a \"b\" &amp; c'/>\n"
                        "  </Licence>\n"
                        "  <Mixed>a<B/>c<![CDATA[<d> & e]]></Mixed>\n");
  EXPECT_EQ(Owner->Name(), u"N");
  EXPECT_EQ(Owner->Dienststelle(), u"A");
  EXPECT_EQ(Owner->Site(), u"B");
  Storage->ClearStamps();
  const std::string Saved = SavedXML(*Storage);
  // Token and Responsible are empty and not written, so the second Site is the last known element
  // and the kept ones start right after it.
  const std::size_t Responsible = Saved.find("<Site>B</Site>");
  ASSERT_NE(Responsible, std::string::npos);
  // Texts and attribute values escaped as the form writes them; white space
  // between elements carries no meaning.
  EXPECT_EQ(Saved.substr(Responsible),
            "<Site>B</Site>\n"
            "        <Later>1</Later>\n"
            "        <Empty />\n"
            "        <Site>C</Site>\n"
            "        <Spaced>  two  lines\n  </Spaced>\n"
            "        <Coded>&lt;A\u20AC&amp;x;&amp;bad;</Coded>\n"
            "        <Nested><Part>x</Part></Nested>\n"
            "        <Attributed Kind=\"k\">y</Attributed>\n"
            "        <Licence><Part>k&amp;1</Part><Part Of=\"a &quot;b&quot; &amp; c\" /></Licence>\n"
            "        <Mixed>a<B />c<![CDATA[<d> & e]]></Mixed>\n"
            "      </Item>\n    </Items>\n  </Items>\n</Storage>\n");
  // What is written reads back to the same form.
  auto Again = TTestModelStorage::Create();
  LoadXML(*Again, Saved);
  Again->ClearStamps();
  // A second pass must change nothing; otherwise the kept elements would drift a little with each
  // load and save.
  EXPECT_EQ(SavedXML(*Again), Saved);

  // Read again, the record holds the elements of that form only.
  ReadPropertiesFromXML(*Owner, Storage.get(), "  <Other>2</Other>\n");
  Storage->ClearStamps();
  const std::string Other = SavedXML(*Storage);
  EXPECT_NE(Other.find("<Other>2</Other>"), std::string::npos);
  EXPECT_EQ(Other.find("Later"), std::string::npos);
  EXPECT_EQ(Other.find("Licence"), std::string::npos);
}

// The background saver's copy and the roll-back of a refused play-back come
// from a memory image: it carries the unknown elements the binary form
// cannot.
TEST_F(VELBesitzerTest, AMemoryImageKeepsTheUnknownElementsForCopiesAndRollBacks) {
  LoadXML(*Storage, Document(FullOwnerBody));
  Storage->ClearStamps();
  // The reference for both halves of the test: the copy and the rolled-back storage must save
  // exactly this text.
  const std::string Direct = SavedXML(*Storage);
  TTesselDataMemorySnapshot Snapshot(*Storage);
  // The image has to be taken before the edit below, since it is the state that Rollback returns
  // to.
  Snapshot.Request();

  auto Copy = TTestModelStorage::Create();
  Copy->LoadFromMemorySnapshot(Snapshot);
  EXPECT_EQ(SavedXML(*Copy), Direct);

  auto* Owner = static_cast<TVELBesitzer*>(Storage->Items->GetItem(0));
  // Replaces the kept Motto by Other, so the roll-back has to restore an unknown element as well
  // as take one away.
  ReadPropertiesFromXML(*Owner, Storage.get(), "  <Other>2</Other>\n");
  Snapshot.Rollback();
  Storage->ClearStamps();
  EXPECT_EQ(SavedXML(*Storage), Direct);
}

TEST_F(VELBesitzerTest, AnUnknownElementNestedDeeplyIsKeptWithoutRecursion) {
  // Deep enough that a reader, writer or destructor using one call per level would risk running
  // out of stack. The element is 700001 characters long: 100000 opening tags of three, the x, and
  // 100000 closing tags of four.
  constexpr int Depth = 100000;
  std::string Nested;
  for (int I = 0; I < Depth; ++I) {
    Nested += "<D>";
  }
  Nested += "x";
  for (int I = 0; I < Depth; ++I) {
    Nested += "</D>";
  }
  auto* Owner = Add<TVELBesitzer>(OwnerID);
  ReadPropertiesFromXML(*Owner, Storage.get(), "  " + Nested + "\n");
  const std::string Saved = SavedXML(*Storage);
  // Only the line of the element is looked up, so the stamps need not be cleared here.
  EXPECT_NE(Saved.find("        " + Nested + "\n"), std::string::npos);
}

TEST_F(VELBesitzerTest, AssignCopiesThroughTheSettersButNotTheCustomID) {
  LoadXML(*Storage, Document(FullOwnerBody));
  auto* Source = static_cast<TVELBesitzer*>(Storage->Items->GetItem(0));
  auto* Target = Add<TVELBesitzer>(SecondOwnerID);
  Target->SetCustomID(u"mine");
  // This setter and the one above run before the count is taken and do not enter it.
  Target->SetEmail(u"info@schule.de"); // already equal: no change for it
  const std::int64_t Before = Changes();
  Target->Assign(Source);
  // 17 differing texts, the token and the unknown element.
  EXPECT_EQ(Changes(), Before + 19);
  EXPECT_EQ(Target->CustomID(), u"mine");
  Storage->ClearStamps();
  const std::string Saved = SavedXML(*Storage);
  // The source stands first in the saved text and holds the same token and Motto. Searching from
  // the ID of the target on makes sure that the target's own lines are found.
  const std::size_t Second = Saved.find("{7E100000-0000-0000-0000-000000000002}");
  ASSERT_NE(Second, std::string::npos);
  EXPECT_NE(Saved.find("<Token>a1b2c3</Token>", Second), std::string::npos);
  EXPECT_NE(Saved.find("<Motto>Lernen &amp; Leben</Motto>", Second), std::string::npos);
  EXPECT_EQ(Target->Site(), u"Campus A");

  const std::int64_t After = Changes();
  Target->Assign(Source);
  EXPECT_EQ(Changes(), After) << "nothing differs";
  Target->Assign(Storage.get()); // not an owner record
  EXPECT_EQ(Changes(), After);
}

// Sends one edit through a change log to a second storage. Both storages load the same body, so
// the record has the same ID in both and the log can find its counterpart. Only the name changes
// there; the token and the unknown element stay.
TEST_F(VELBesitzerTest, APlayedBackEditKeepsTheTargetsUnknownElements) {
  LoadXML(*Storage, Document(FullOwnerBody));
  auto Target = TTestModelStorage::Create();
  LoadXML(*Target, Document(FullOwnerBody));
  Storage->ChangeLog().SetUserName(u"Anna");
  // The log has to be active before the edit, as this edit is what it is to carry.
  Storage->ChangeLog().Activate();
  static_cast<TVELBesitzer*>(Storage->Items->GetItem(0))->SetName(u"Neu");

  TTesselDataChangeLog Travelled(u"Bert");
  TMemoryStream Stream;
  Storage->ChangeLog().SaveToStream(Stream);
  // Saving leaves the stream at its end, so it is set back to the start before reading.
  Stream.SetPosition(0);
  Travelled.LoadFromStream(Stream);
  EXPECT_TRUE(Travelled.Playback(*Target, u"Bert"));

  const auto* Copy = static_cast<TVELBesitzer*>(Target->Items->GetItem(0));
  EXPECT_EQ(Copy->Name(), u"Neu");
  EXPECT_EQ(Copy->Dienststelle(), u"Amt 4");
  const std::string Saved = SavedXML(*Target);
  EXPECT_NE(Saved.find("<Token>a1b2c3</Token>"), std::string::npos);
  EXPECT_NE(Saved.find("<Motto>Lernen &amp; Leben</Motto>"), std::string::npos);
}

TEST_F(VELBesitzerTest, TheDisplayNameNeverShowsTheToken) {
  LoadXML(*Storage, Document(FullOwnerBody));
  const auto* Owner = static_cast<TVELBesitzer*>(Storage->Items->GetItem(0));
  // GetDisplayName gives the name of the class for the user, although the record has a DisplayName
  // text, Schule am See, and a token.
  EXPECT_EQ(ToUtf8(Owner->GetDisplayName()), "Besitzer");
  EXPECT_EQ(ToUtf8(Owner->DisplayClassName()), "Besitzer");
  EXPECT_EQ(Owner->PublicClassName(), u"Owner");
}

// Runs each setter with its getter through the same steps. A new value counts one change, the same
// value none, and x to X counts again because case matters. The token is not in the table.
TEST_F(VELBesitzerTest, SettersRecordOnlyRealChanges) {
  auto* Owner = Add<TVELBesitzer>(OwnerID);
  // Pairs of member pointers: setter first, getter second. A new text property needs a row here to
  // be covered.
  const std::vector<std::pair<void (TVELBesitzer::*)(UStringView),
                              const UString& (TVELBesitzer::*)() const noexcept>>
      Properties = {
          {&TVELBesitzer::SetEmail, &TVELBesitzer::Email},
          {&TVELBesitzer::SetHomepage, &TVELBesitzer::Homepage},
          {&TVELBesitzer::SetIdentifikation, &TVELBesitzer::Identifikation},
          {&TVELBesitzer::SetLand, &TVELBesitzer::Land},
          {&TVELBesitzer::SetDisplayName, &TVELBesitzer::DisplayName},
          {&TVELBesitzer::SetName1, &TVELBesitzer::Name1},
          {&TVELBesitzer::SetName2, &TVELBesitzer::Name2},
          {&TVELBesitzer::SetName3, &TVELBesitzer::Name3},
          {&TVELBesitzer::SetPLZ, &TVELBesitzer::PLZ},
          {&TVELBesitzer::SetRegion, &TVELBesitzer::Region},
          {&TVELBesitzer::SetRemarks, &TVELBesitzer::Remarks},
          {&TVELBesitzer::SetDienststelle, &TVELBesitzer::Dienststelle},
          {&TVELBesitzer::SetSchultyp, &TVELBesitzer::Schultyp},
          {&TVELBesitzer::SetStadt, &TVELBesitzer::Stadt},
          {&TVELBesitzer::SetStrasse, &TVELBesitzer::Strasse},
          {&TVELBesitzer::SetName, &TVELBesitzer::Name},
          {&TVELBesitzer::SetSite, &TVELBesitzer::Site},
          {&TVELBesitzer::SetVerantwortlich, &TVELBesitzer::Verantwortlich},
      };
  for (std::size_t I = 0; I < Properties.size(); ++I) {
    SCOPED_TRACE(I);
    const auto [Set, Get] = Properties[I];
    EXPECT_EQ((Owner->*Get)(), u"");
    // Taken once per property, so the expected counts below add up from it: 1, still 1, then 2.
    std::int64_t Before = Changes();
    (Owner->*Set)(u"x");
    EXPECT_EQ((Owner->*Get)(), u"x");
    EXPECT_EQ(Changes(), Before + 1);
    (Owner->*Set)(u"x");
    EXPECT_EQ(Changes(), Before + 1);
    (Owner->*Set)(u"X"); // texts compare exactly
    EXPECT_EQ(Changes(), Before + 2);
  }
}

// --- Lesson contents and layout ----------------------------------------------------------------

TEST_F(VELBesitzerTest, GoldenFormsOfALessonContent) {
  // A new content has colour 0 and an empty style. The two styles set below are bits of one
  // number: bold counts 1 and strike-out 8, which gives the 9 in the XML and the final byte 09.
  // The colour takes four bytes, lowest first.
  auto* Content = Add<TVELTermininhalt>(ContentID);
  EXPECT_EQ(Content->Schriftfarbe(), 0);
  EXPECT_TRUE(Content->Schriftstil().Empty());
  Content->SetSchriftfarbe(0x0000FF);
  Content->SetSchriftstil({TFontStyle::fsBold, TFontStyle::fsStrikeOut});
  Storage->ClearStamps();
  EXPECT_EQ(SavedXML(*Storage), Document(R"(  <Items>
    <Items>
      <Item Class="LessonContent" ID="{7E100000-0000-0000-0000-000000000003}">
        <CID />
        <LessonFontColor>255</LessonFontColor>
        <LessonFontStyle>9</LessonFontStyle>
      </Item>
    </Items>
  </Items>
)"));
  EXPECT_EQ(ToHex(WrittenBinary(*Content, Storage.get())),
            ToHex(hex(std::string(ModelObjectHead) + "FF 00 00 00 09")));

  auto Read = TVELTermininhalt::Create(Storage.get());
  ReadPropertiesFromBinary(*Read, Storage.get(), WrittenBinary(*Content, Storage.get()));
  EXPECT_EQ(Read->Schriftfarbe(), 0x0000FF);
  EXPECT_EQ(Read->Schriftstil(), (TFontStyles{TFontStyle::fsBold, TFontStyle::fsStrikeOut}));
}

// Neither element has a default: a form with only one of them is refused. The colour is a signed
// number, so -5 is read as it is.
TEST_F(VELBesitzerTest, ALessonContentNeedsBothElements) {
  auto Content = TVELTermininhalt::Create(Storage.get());
  EXPECT_THROW(
      ReadPropertiesFromXML(*Content, Storage.get(), "  <LessonFontColor>1</LessonFontColor>\n"),
      ETesselDataObjectReaderError);
  EXPECT_THROW(
      ReadPropertiesFromXML(*Content, Storage.get(), "  <LessonFontStyle>1</LessonFontStyle>\n"),
      ETesselDataObjectReaderError);
  ReadPropertiesFromXML(*Content, Storage.get(),
                        "  <LessonFontColor>-5</LessonFontColor>\n"
                        "  <LessonFontStyle>2</LessonFontStyle>\n");
  EXPECT_EQ(Content->Schriftfarbe(), -5);
  EXPECT_EQ(Content->Schriftstil(), TFontStyles{TFontStyle::fsItalic});
}

using TContentAccess = TVELTermininhalt& (TVELTermininhalte::*)() const noexcept;
using TContentSetter = void (TVELTermininhalte::*)(const TVELTermininhalt&);
// One content of a layout: its element name, the accessor for the held object and the setter. The
// loops below use it to treat the eleven contents alike.
struct TContentRow {
  const char* Tag;
  TContentAccess Get;
  TContentSetter Set;
};
// The order is that of the saved forms. Content N is row N - 1, so moving a row changes the IDs
// and colours the golden test expects.
const TContentRow ContentRows[] = {
    {"Class", &TVELTermininhalte::Klasse, &TVELTermininhalte::SetKlasse},
    {"Teacher", &TVELTermininhalte::Lehrer, &TVELTermininhalte::SetLehrer},
    {"Room", &TVELTermininhalte::Raum, &TVELTermininhalte::SetRaum},
    {"Subject", &TVELTermininhalte::Fach, &TVELTermininhalte::SetFach},
    {"Week", &TVELTermininhalte::Woche, &TVELTermininhalte::SetWoche},
    {"Event", &TVELTermininhalte::Veranstaltung, &TVELTermininhalte::SetVeranstaltung},
    {"Block", &TVELTermininhalte::Block, &TVELTermininhalte::SetBlock},
    {"Period", &TVELTermininhalte::Periode, &TVELTermininhalte::SetPeriode},
    {"Time", &TVELTermininhalte::Zeit, &TVELTermininhalte::SetZeit},
    {"Title", &TVELTermininhalte::Titel, &TVELTermininhalte::SetTitel},
    {"Comment", &TVELTermininhalte::Bemerkung, &TVELTermininhalte::SetBemerkung},
};

// A layout with fixed IDs whose content N has colour N and no style.
TVELTermininhalte* AddLayout(TTestModelStorage& AStorage) {
  auto Layout = TVELTermininhalte::Create(&AStorage, LayoutID);
  TVELTermininhalte* Result = Layout.get();
  AStorage.Items->Add(Layout.release());
  for (int N = 1; N <= 11; ++N) {
    // The accessor returns a reference to the object the layout holds, so the ID and colour set
    // here change the layout itself. Fixed IDs are needed because both forms write them.
    TVELTermininhalt& Content = (Result->*ContentRows[N - 1].Get)();
    Content.SetID(LayoutContentID(N));
    Content.SetSchriftfarbe(N);
  }
  return Result;
}

void ClearLayoutStamps(TTestModelStorage& AStorage, TVELTermininhalte& ALayout) {
  // The contents are held by the layout and not by a list, so they are cleared one by one after
  // the storage.
  AStorage.ClearStamps();
  for (const TContentRow& Row : ContentRows) {
    TTestModelStorage::ClearStamps((ALayout.*Row.Get)());
  }
}

// Builds both expected forms from the table instead of spelling out eleven blocks. The contents
// belong to the layout and are written in full inside it, not as bare references as with objects
// held elsewhere.
TEST_F(VELBesitzerTest, GoldenFormsOfALessonLayout) {
  TVELTermininhalte* Layout = AddLayout(*Storage);
  ClearLayoutStamps(*Storage, *Layout);
  std::string Body = "  <Items>\n    <Items>\n"
                     "      <Item Class=\"LessonLayout\" "
                     "ID=\"{7E100000-0000-0000-0000-000000000005}\">\n"
                     "        <CID />\n";
  std::string Binary = ModelObjectHead;
  for (int N = 1; N <= 11; ++N) {
    const std::string Number = std::to_string(N);
    const std::string Guid = ToUtf8(GUIDToString(LayoutContentID(N)));
    Body += std::string("        <") + ContentRows[N - 1].Tag + " Class=\"LessonContent\" ID=\"" +
            Guid + "\">\n          <CID />\n          <LessonFontColor>" + Number +
            "</LessonFontColor>\n          <LessonFontStyle>0</LessonFontStyle>\n        </" +
            ContentRows[N - 1].Tag + ">\n";
    // One content in binary: class and ID, the head of the object, the colour as four bytes and
    // the empty style as 00. Content 11 therefore ends in 0B 00 00 00 00.
    Binary += RefHex(u"LessonContent", LayoutContentID(N)) + ModelObjectHead +
              LongHex(static_cast<std::uint32_t>(N)) + "00 ";
  }
  Body += "      </Item>\n    </Items>\n  </Items>\n";
  EXPECT_EQ(SavedXML(*Storage), Document(Body));
  EXPECT_EQ(ToHex(WrittenBinary(*Layout, Storage.get())), ToHex(hex(Binary)));

  // Read back into a fresh document: the same layout, both forms.
  for (const bool FromXML : {true, false}) {
    SCOPED_TRACE(FromXML ? "XML" : "binary");
    auto Copy = TTestModelStorage::Create();
    if (FromXML) {
      LoadXML(*Copy, SavedXML(*Storage));
    } else {
      LoadBinary(*Copy, SavedBinary(*Storage));
    }
    auto* Read = static_cast<TVELTermininhalte*>(Copy->Items->GetItem(0));
    for (int N = 1; N <= 11; ++N) {
      TVELTermininhalt& Content = (Read->*ContentRows[N - 1].Get)();
      EXPECT_EQ(Content.ID(), LayoutContentID(N));
      EXPECT_EQ(Content.Schriftfarbe(), N);
      EXPECT_EQ(Content.Owner(), Read) << "the layout holds what it read";
    }
    // Saving the copy must give the same text whichever form it was read from, so the binary way
    // loses nothing that the XML shows.
    ClearLayoutStamps(*Copy, *Read);
    EXPECT_EQ(SavedXML(*Copy), Document(Body));
  }
}

// A setter copies the values into the content the layout holds and never takes over the object
// passed in. References to a held content thus stay valid, and the source remains with its own
// layout.
TEST_F(VELBesitzerTest, LayoutSettersCopyIntoTheHeldContents) {
  TVELTermininhalte* Layout = AddLayout(*Storage);
  auto Other = TVELTermininhalte::Create(Storage.get());
  for (const TContentRow& Row : ContentRows) {
    SCOPED_TRACE(Row.Tag);
    TVELTermininhalt& Source = ((*Other).*Row.Get)();
    Source.SetSchriftfarbe(0x123456);
    Source.SetSchriftstil({TFontStyle::fsUnderline});
    TVELTermininhalt* const Held = &(Layout->*Row.Get)();
    (Layout->*Row.Set)(Source);
    EXPECT_EQ(&(Layout->*Row.Get)(), Held) << "the layout keeps its own object";
    EXPECT_EQ(Held->Schriftfarbe(), 0x123456);
    EXPECT_EQ(Held->Schriftstil(), TFontStyles{TFontStyle::fsUnderline});
    EXPECT_EQ(Source.Owner(), Other.get());
  }
  // Assign copies all eleven the same way, and nothing when nothing differs.
  auto Target = TVELTermininhalte::Create(Storage.get());
  Target->Assign(Layout);
  // The first Assign has made the two equal; the count starts here to show that the second records
  // nothing.
  std::int64_t Before = Changes();
  Target->Assign(Layout);
  EXPECT_EQ(Changes(), Before);
  for (const TContentRow& Row : ContentRows) {
    EXPECT_EQ(((*Target).*Row.Get)().Schriftfarbe(), 0x123456);
    // Equal values in separate objects: no content is shared between two layouts.
    EXPECT_NE(&((*Target).*Row.Get)(), &(Layout->*Row.Get)());
  }
  Layout->SetKlasse(Layout->Klasse()); // itself: nothing
  EXPECT_EQ(Changes(), Before);
}

TEST_F(VELBesitzerTest, ALayoutReadsWhatItsFormHolds) {
  TVELTermininhalte* Layout = AddLayout(*Storage);
  // Keeps the address to tell later whether the content was read in place or replaced.
  TVELTermininhalt* const Klasse = &Layout->Klasse();
  // A missing content leaves the held one; a content of the same ID is read
  // into it; one of another ID takes its place, the held one is freed.
  ReadPropertiesFromXML(*Layout, Storage.get(),
                        "  <Class Class=\"LessonContent\" "
                        "ID=\"{7E110000-0000-0000-0000-000000000001}\">\n"
                        "    <LessonFontColor>77</LessonFontColor>\n"
                        "    <LessonFontStyle>1</LessonFontStyle>\n  </Class>\n"
                        "  <Teacher Class=\"LessonContent\" "
                        "ID=\"{7E120000-0000-0000-0000-000000000001}\">\n"
                        "    <LessonFontColor>88</LessonFontColor>\n"
                        "    <LessonFontStyle>0</LessonFontStyle>\n  </Teacher>\n");
  // The form names the ID that AddLayout gave to content 1, so the object stays and only its
  // values change.
  EXPECT_EQ(&Layout->Klasse(), Klasse);
  EXPECT_EQ(Klasse->Schriftfarbe(), 77);
  EXPECT_EQ(Layout->Lehrer().ID(), StringToGUID(u"{7E120000-0000-0000-0000-000000000001}"));
  EXPECT_EQ(Layout->Lehrer().Schriftfarbe(), 88);
  EXPECT_EQ(Layout->Lehrer().Owner(), Layout);
  // LayoutContentID(2) was the ID of the held teacher content. The registry no longer knows it, as
  // the content with the new ID has taken its place.
  EXPECT_EQ(Storage->ObjectRegistry().GetObject(LayoutContentID(2)), nullptr)
      << "the replaced one is gone";
  // The form has no Room element, so content 3 keeps its colour 3.
  EXPECT_EQ(Layout->Raum().Schriftfarbe(), 3);

  // A content that another layout holds cannot be taken over.
  auto Other = TVELTermininhalte::Create(Storage.get());
  // Other lives in the same storage, so the ID in this form leads to an object that already has an
  // owner. Taking it over would leave one content with two layouts.
  const std::string Taken = "  <Room Class=\"LessonContent\" ID=\"" +
                            ToUtf8(GUIDToString(Other->Raum().ID())) +
                            "\">\n    <LessonFontColor>1</LessonFontColor>\n"
                            "    <LessonFontStyle>0</LessonFontStyle>\n  </Room>\n";
  EXPECT_THROW(ReadPropertiesFromXML(*Layout, Storage.get(), Taken), ETesselDataObjectReaderError);
  EXPECT_EQ(Other->Raum().Owner(), Other.get());
  // The refused read leaves the layout with a content of its own.
  EXPECT_NE(&Layout->Raum(), &Other->Raum());
  EXPECT_EQ(Layout->Raum().Owner(), Layout);
  // The layout remains usable after the refused read: the setter copies the colour 0 of a new
  // content into the one it now holds.
  Layout->SetRaum(Other->Raum());
  EXPECT_EQ(Layout->Raum().Schriftfarbe(), 0);
}

// --- Automatic-scheduling parameters ------------------------------------------------------------

TEST_F(VELBesitzerTest, ANewParameterSetWritesTheValuesThatDifferFromTheForm) {
  auto* Parameters = Add<TVELAutomatikparameter>(ParametersID);
  // Times of day are fractions of a day: 13.0 / 24 is one o'clock in the afternoon.
  EXPECT_DOUBLE_EQ(Parameters->AMUntil(), 13.0 / 24);
  EXPECT_DOUBLE_EQ(Parameters->CountLehrerGapHoursUntil(), 13.0 / 24);
  EXPECT_EQ(Parameters->PriorityClassGaps(), 8);
  EXPECT_EQ(Parameters->MaxDaysParttimeKlassen(), 0);
  Storage->ClearStamps();
  EXPECT_EQ(SavedXML(*Storage), Document(R"(  <Items>
    <Items>
      <Item Class="AutomaticModeParameters" ID="{7E100000-0000-0000-0000-000000000004}">
        <CID />
        <MaxDaysParttimeClasses>0</MaxDaysParttimeClasses>
        <PriorityAvoidManyLessonsAtDay>0</PriorityAvoidManyLessonsAtDay>
        <PriorityAvoidLessonsAtSameHour>0</PriorityAvoidLessonsAtSameHour>
      </Item>
    </Items>
  </Items>
)"));
  EXPECT_EQ(ToUtf8(Parameters->GetDisplayName()), "Automatikparameter");

  // A stored set without any element reads the form's defaults.
  ReadPropertiesFromXML(*Parameters, Storage.get(), "");
  EXPECT_EQ(Parameters->MaxDaysParttimeKlassen(), 2);
  EXPECT_EQ(Parameters->PriorityAvoidManyLessonsAtDay(), 9);
  EXPECT_EQ(Parameters->PriorityAvoidLessonsAtSameHour(), 7);
  EXPECT_EQ(Parameters->PriorityClassGaps(), 8);
  EXPECT_EQ(Parameters->PriorityTeacherGaps(), 0);
  EXPECT_DOUBLE_EQ(Parameters->AMUntil(), 13.0 / 24);
}

// The binary form writes each value, whether it equals a default or not: two times of eight bytes,
// the day limit, two flags of one byte and ten priorities. The limit and the priorities take four
// bytes each, although they hold only 0 to 255.
TEST_F(VELBesitzerTest, GoldenBinaryOfAParameterSet) {
  auto* Parameters = Add<TVELAutomatikparameter>(ParametersID);
  Parameters->SetAMUntil(0.5);
  Parameters->SetKeepTwoHourLessons(true);
  Parameters->SetPriorityOneHourLessonNotAt6Pos(255);
  TTestModelStorage::ClearStamps(*Parameters);
  const std::string OneOClock = "55 55 55 55 55 55 E1 3F "; // 13/24
  EXPECT_EQ(
      ToHex(WrittenBinary(*Parameters, Storage.get())),
      ToHex(hex(std::string(ModelObjectHead) + "00 00 00 00 00 00 E0 3F " + OneOClock + LongHex(0) +
                "00 01 " + LongHex(0) + LongHex(0) + LongHex(8) + LongHex(0) + LongHex(0) +
                LongHex(0) + LongHex(0) + LongHex(0) + LongHex(0) + LongHex(255))));
  auto Read = TVELAutomatikparameter::Create(Storage.get());
  ReadPropertiesFromBinary(*Read, Storage.get(), WrittenBinary(*Parameters, Storage.get()));
  EXPECT_DOUBLE_EQ(Read->AMUntil(), 0.5);
  EXPECT_TRUE(Read->KeepTwoHourLessons());
  EXPECT_EQ(Read->PriorityOneHourLessonNotAt6Pos(), 255);
  // Stays 0 and does not turn into the 9 that the XML form uses for a missing element.
  EXPECT_EQ(Read->PriorityAvoidManyLessonsAtDay(), 0);
}

// Midnight is the number 0, but it is not the default and must not be taken for a missing value.
// It is written with the day on which this count of days starts. The other time still has its
// default and is left out, and reading puts 13.0 / 24 back.
TEST_F(VELBesitzerTest, MidnightIsWrittenAndReadBack) {
  auto* Parameters = Add<TVELAutomatikparameter>(ParametersID);
  Parameters->SetAMUntil(0);
  Storage->ClearStamps();
  const std::string Saved = SavedXML(*Storage);
  EXPECT_NE(Saved.find("<AMUntil>1899-12-30T00:00:00.000Z</AMUntil>"), std::string::npos);
  EXPECT_EQ(Saved.find("CountTeacherGapHoursUntil"), std::string::npos);
  auto Read = TTestModelStorage::Create();
  LoadXML(*Read, Saved);
  const auto* Back = static_cast<TVELAutomatikparameter*>(Read->Items->GetItem(0));
  EXPECT_EQ(Back->AMUntil(), 0);
  EXPECT_DOUBLE_EQ(Back->CountLehrerGapHoursUntil(), 13.0 / 24);
}

// Reading and setting treat a value that does not fit a byte differently. A form is cut to the low
// byte: 257 is 256 + 1 and gives 1, -1 gives 255. A setter throws instead.
TEST_F(VELBesitzerTest, ByteParametersKeepTheLowByteOfTheFormAndRefuseWiderValues) {
  auto* Parameters = Add<TVELAutomatikparameter>(ParametersID);
  ReadPropertiesFromXML(*Parameters, Storage.get(),
                        "  <PriorityClassGaps>257</PriorityClassGaps>\n"
                        "  <MaxDaysParttimeClasses>-1</MaxDaysParttimeClasses>\n");
  EXPECT_EQ(Parameters->PriorityClassGaps(), 1);
  EXPECT_EQ(Parameters->MaxDaysParttimeKlassen(), 255);

  using TSetter = void (TVELAutomatikparameter::*)(std::int32_t);
  using TGetter = std::uint8_t (TVELAutomatikparameter::*)() const noexcept;
  // The setters take a 32-bit number, so 256 and -1 reach their range check and are not cut to a
  // byte on the way in.
  const std::vector<std::pair<TSetter, TGetter>> Bytes = {
      {&TVELAutomatikparameter::SetMaxDaysParttimeKlassen,
       &TVELAutomatikparameter::MaxDaysParttimeKlassen},
      {&TVELAutomatikparameter::SetPriorityNot23HoursSaturdayMonday,
       &TVELAutomatikparameter::PriorityNot23HoursSaturdayMonday},
      {&TVELAutomatikparameter::SetPriorityOneHourLessonsNotSaturday,
       &TVELAutomatikparameter::PriorityOneHourLessonsNotSaturday},
      {&TVELAutomatikparameter::SetPriorityClassGaps, &TVELAutomatikparameter::PriorityClassGaps},
      {&TVELAutomatikparameter::SetPriorityTeacherGaps,
       &TVELAutomatikparameter::PriorityTeacherGaps},
      {&TVELAutomatikparameter::SetPriorityAvoidManyHourLessonsPM,
       &TVELAutomatikparameter::PriorityAvoidManyHourLessonsPM},
      {&TVELAutomatikparameter::SetPriorityAvoidManyLessonsAtDay,
       &TVELAutomatikparameter::PriorityAvoidManyLessonsAtDay},
      {&TVELAutomatikparameter::SetPriorityAvoidLessonsAtSameHour,
       &TVELAutomatikparameter::PriorityAvoidLessonsAtSameHour},
      {&TVELAutomatikparameter::SetPriorityTwoHourLessonsNotSaturday,
       &TVELAutomatikparameter::PriorityTwoHourLessonsNotSaturday},
      {&TVELAutomatikparameter::SetPriorityManyHourLessonsNotNextDay,
       &TVELAutomatikparameter::PriorityManyHourLessonsNotNextDay},
      {&TVELAutomatikparameter::SetPriorityOneHourLessonNotAt6Pos,
       &TVELAutomatikparameter::PriorityOneHourLessonNotAt6Pos},
  };
  for (std::size_t I = 0; I < Bytes.size(); ++I) {
    SCOPED_TRACE(I);
    const auto [Set, Get] = Bytes[I];
    (Parameters->*Set)(255);
    EXPECT_EQ((Parameters->*Get)(), 255);
    // Taken after 255 has been set, so a refused value must leave both the value and the count as
    // they are now.
    const std::int64_t Before = Changes();
    EXPECT_THROW((Parameters->*Set)(256), EArgumentOutOfRangeException);
    EXPECT_THROW((Parameters->*Set)(-1), EArgumentOutOfRangeException);
    EXPECT_EQ((Parameters->*Get)(), 255) << "a refused value changes nothing";
    EXPECT_EQ(Changes(), Before);
    (Parameters->*Set)(0);
    EXPECT_EQ((Parameters->*Get)(), 0);
  }
}

TEST_F(VELBesitzerTest, AssignCopiesEveryParameter) {
  auto* Source = Add<TVELAutomatikparameter>(ParametersID);
  Source->SetAMUntil(0.25);
  Source->SetCountLehrerGapHoursUntil(0.75);
  Source->SetMaxDaysParttimeKlassen(3);
  Source->SetWatchParttimeClasses(true);
  Source->SetKeepTwoHourLessons(true);
  // The ten priorities get the values 10 to 19. As no two are equal, a property copied into the
  // wrong place would show.
  std::int32_t Value = 10;
  for (auto Set : {&TVELAutomatikparameter::SetPriorityNot23HoursSaturdayMonday,
                   &TVELAutomatikparameter::SetPriorityOneHourLessonsNotSaturday,
                   &TVELAutomatikparameter::SetPriorityClassGaps,
                   &TVELAutomatikparameter::SetPriorityTeacherGaps,
                   &TVELAutomatikparameter::SetPriorityAvoidManyHourLessonsPM,
                   &TVELAutomatikparameter::SetPriorityAvoidManyLessonsAtDay,
                   &TVELAutomatikparameter::SetPriorityAvoidLessonsAtSameHour,
                   &TVELAutomatikparameter::SetPriorityTwoHourLessonsNotSaturday,
                   &TVELAutomatikparameter::SetPriorityManyHourLessonsNotNextDay,
                   &TVELAutomatikparameter::SetPriorityOneHourLessonNotAt6Pos}) {
    (Source->*Set)(Value++);
  }
  auto Target = TVELAutomatikparameter::Create(Storage.get());
  Target->Assign(Source);
  // The stamps of both are part of the bytes and would differ. With them cleared, one comparison
  // covers every parameter, since the binary form leaves none out.
  TTestModelStorage::ClearStamps(*Source);
  TTestModelStorage::ClearStamps(*Target);
  EXPECT_EQ(ToHex(WrittenBinary(*Target, Storage.get())),
            ToHex(WrittenBinary(*Source, Storage.get())));
}

} // namespace
} // namespace velora::modeltest
