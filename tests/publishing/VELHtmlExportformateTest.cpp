// The HTML formats file: every class against its table, the storage and its
// file, loading and reloading, the look-up of a request's format.
#include "publishing/VELHtmlExportformate.h"

#include "HtmlFormateTables.h"
#include "HtmlFormateTestSupport.h"
#include "support/LogCapture.h"
#include "support/ScopedEnvironment.h"

#include "model/VELPlan.h"
#include "model/VELAufsichtsbereich.h"
#include "model/VELFach.h"
#include "model/VELKlasse.h"
#include "model/VELLehrer.h"
#include "model/VELRaum.h"
#include "model/VELSchueler.h"
#include "model/VELTeam.h"
#include "publishing/VELPublishHelpers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

namespace velora {
namespace {

using namespace formattables;
using ::testing::HasSubstr;

// --- Every class against its table --------------------------------------------------------------------

class VELHtmlFormatTablesTest : public ::testing::Test {
protected:
  // Member initialisers run before this body, so AllClasses() fills Classes before
  // RegisterFormatClasses() is called and cannot count on registered classes. The framework builds
  // one fixture object per test, so the registration is called again for each test in the same
  // process and has to tolerate that.
  VELHtmlFormatTablesTest() { RegisterFormatClasses(); }
  const std::map<UString, TTableRows> Classes = AllClasses();
};

// Checks a fresh object of each registered class row by row against its table. The other table
// tests address rows by index, so the order of rows compared here is what they rest on.
TEST_F(VELHtmlFormatTablesTest, RowsAndInitialValues) {
  for (const UStringView Name : RegisteredClasses()) {
    SCOPED_TRACE(ToUtf8(Name));
    // at() throws when a registered class has no table, so a newly registered class fails here
    // until its table is added.
    const TTableRows& Table = Classes.at(UString(Name));
    const auto Storage = TObjectStorage::Create();
    const TVELHtmlFormatObject& Object = Storage->Make(Name);
    EXPECT_EQ(Object.PublicClassName(), Name);
    const TVELFormatRowList& Rows = Object.Rows();
    ASSERT_EQ(Rows.size(), Table.size());
    for (std::size_t I = 0; I < Table.size(); ++I) {
      SCOPED_TRACE(ToUtf8(Table[I].Tag));
      EXPECT_EQ(Rows[I]->Tag, Table[I].Tag);
      EXPECT_EQ(Rows[I]->Kind, Table[I].Kind);
      // The value is compared as text, so one table column can hold the initial value of any kind
      // of row.
      EXPECT_EQ(ToUtf8(ValueText(Object, *Rows[I])), ToUtf8(Table[I].Initial));
    }
  }
}

// Compares two saved texts of one object, first with its initial and then with distinct values.
// Rows marked "always" must appear in both; rows marked "omit:" followed by a value must be
// missing exactly when they hold that value.
TEST_F(VELHtmlFormatTablesTest, WriteRules) {
  for (const UStringView Name : RegisteredClasses()) {
    SCOPED_TRACE(ToUtf8(Name));
    const TTableRows& Table = Classes.at(UString(Name));
    const auto Storage = TObjectStorage::Create();
    TVELHtmlFormatObject& Object = Storage->Make(Name);
    // Saved before SetDistinctValues changes the object; swapped, the initial state could no
    // longer be checked.
    const std::string Initial = Saved(*Storage);
    SetDistinctValues(Object, 3);
    const std::string Distinct = Saved(*Storage);
    for (std::size_t I = 0; I < Table.size(); ++I) {
      const TTableRow& Row = Table[I];
      SCOPED_TRACE(ToUtf8(Row.Tag));
      if (Row.Write == u"always") {
        EXPECT_TRUE(HasChild(Initial, Row.Tag));
        EXPECT_TRUE(HasChild(Distinct, Row.Tag));
        continue;
      }
      ASSERT_TRUE(Row.Write.starts_with(u"omit:"));
      // The prefix "omit:" has five characters, so "omit:0" leaves "0". A bare "omit:" leaves an
      // empty text, which means the row is not written when its string is empty.
      const UStringView Omitted = Row.Write.substr(5);
      // Example: with "omit:0" a row whose initial value is "0" must have no element in the
      // initial text, while one starting at "5" must have it.
      EXPECT_EQ(HasChild(Initial, Row.Tag), Row.Initial != Omitted);
      // A list has no single text or number that could be set through the row, so only its initial
      // state is checked.
      if (Row.Kind == TVELFormatKind::fkList) {
        continue;
      }
      // The value the row leaves out, set: not written.
      const TVELFormatRow& Own = *Object.Rows()[I];
      // Reads the current value first and replaces just the text or the number, so the rest of the
      // value stays as the row delivered it.
      TVELFormatValue Value = Own.Access->Get(Object);
      if (Row.Kind == TVELFormatKind::fkString) {
        Value.Text = UString(Omitted);
      } else {
        // Rows that are neither strings nor lists go through the integer. Their omitted value must
        // therefore be a decimal number in the table, since stoll throws on other text.
        Value.Integer = std::stoll(ToUtf8(Omitted));
      }
      // The object is not reset between rows: rows already handled keep their omitted value. That
      // does no harm, because each check looks only for the row's own tag.
      Own.Access->Set(Object, Value);
      EXPECT_FALSE(HasChild(Saved(*Storage), Row.Tag));
    }
  }
}

// Round trip per class: distinct values are saved, loaded into a second storage and compared
// twice, once by description and once by the text written again. The second comparison also
// catches a value that is read correctly but written differently.
TEST_F(VELHtmlFormatTablesTest, EveryValueReadsBack) {
  for (const UStringView Name : RegisteredClasses()) {
    SCOPED_TRACE(ToUtf8(Name));
    const auto Storage = TObjectStorage::Create();
    SetDistinctValues(Storage->Make(Name), 1);
    const std::string Text = Saved(*Storage);
    const auto Read = TObjectStorage::Create();
    LoadText(*Read, Text);
    // LoadText has to create the object itself, as the second storage starts without one; the
    // assertion guards the dereferences below.
    ASSERT_NE(Read->Object(), nullptr);
    EXPECT_EQ(Describe(*Read->Object()), Describe(*Storage->Object()));
    // What was read is written the same way again.
    EXPECT_EQ(Saved(*Read), Text);
  }
}

// Removes one element at a time from a fully written object and checks what loading puts in its
// place. The table's Absent column decides: "req" means loading throws, "keeps" means the initial
// value stays, and anything else is itself the value expected.
TEST_F(VELHtmlFormatTablesTest, MissingElements) {
  for (const UStringView Name : RegisteredClasses()) {
    SCOPED_TRACE(ToUtf8(Name));
    const TTableRows& Table = Classes.at(UString(Name));
    const auto Storage = TObjectStorage::Create();
    TVELHtmlFormatObject& Written = Storage->Make(Name);
    // Distinct values make it visible whether a result comes from the text or from the fallback,
    // which initial values could not show.
    SetDistinctValues(Written, 2);
    const std::string Text = Saved(*Storage);
    for (std::size_t I = 0; I < Table.size(); ++I) {
      const TTableRow& Row = Table[I];
      SCOPED_TRACE(ToUtf8(Row.Tag));
      // Cut from the complete text each time and loaded into a new storage, so exactly one element
      // is missing per pass and no earlier pass leaves anything behind.
      const std::string Without = WithoutChild(Text, Row.Tag);
      const auto Read = TObjectStorage::Create();
      if (Row.Absent == u"req") {
        EXPECT_THROW(LoadText(*Read, Without), ETesselDataObjectReaderError);
        continue;
      }
      LoadText(*Read, Without);
      ASSERT_NE(Read->Object(), nullptr);
      const TVELHtmlFormatObject& Object = *Read->Object();
      // The row is found by its index in the table, which works because rows and table have the
      // same order.
      const TVELFormatRow& Own = *Object.Rows()[I];
      if (Row.Kind == TVELFormatKind::fkObject) {
        // The object the initialisation made, not the one written.
        EXPECT_EQ(ToUtf8(ValueText(Object, Own)), ToUtf8(Row.Initial));
        // Equal text alone could not tell the two objects apart reliably, so the IDs must differ
        // as well.
        EXPECT_NE(Own.Access->Part(Object)->ID(), Own.Access->Part(Written)->ID());
      } else if (Row.Kind == TVELFormatKind::fkList) {
        // A missing list is expected to be empty whatever the Absent column says, unless it is
        // "req", which was handled above.
        EXPECT_EQ(ToUtf8(ValueText(Object, Own)), "list:0");
      } else if (Row.Absent == u"keeps") {
        EXPECT_EQ(ToUtf8(ValueText(Object, Own)), ToUtf8(Row.Initial));
      } else {
        EXPECT_EQ(ToUtf8(ValueText(Object, Own)), ToUtf8(Row.Absent));
      }
    }
  }
}

// Assigns an object with distinct values to a new object in another storage. The descriptions are
// compared without the parts that identify objects, since those belong to each side.
TEST_F(VELHtmlFormatTablesTest, AssignCopiesEveryValue) {
  for (const UStringView Name : RegisteredClasses()) {
    SCOPED_TRACE(ToUtf8(Name));
    const auto Storage = TObjectStorage::Create();
    TVELHtmlFormatObject& Source = Storage->Make(Name);
    SetDistinctValues(Source, 4);
    const auto Other = TObjectStorage::Create();
    TVELHtmlFormatObject& Copy = Other->Make(Name);
    const std::string CopyIDs = Describe(Copy);
    Copy.Assign(&Source);
    // Equal values; the copy keeps its own element objects, owning lists
    // get copies of the source's items.
    std::string Expected = Describe(Source);
    std::string Actual = Describe(Copy);
    // Cuts each line at the first " {", so "A {B}" becomes "A", and leaves lines without it whole.
    // A value that itself contains " {" would be shortened too, on both sides alike. Each line
    // gets its own line break again, so a missing one at the end makes no difference.
    const auto DropIDs = [](std::string AText) {
      std::string Result;
      std::istringstream Lines(AText);
      for (std::string Line; std::getline(Lines, Line);) {
        const auto Brace = Line.find(" {");
        Result += (Brace == std::string::npos ? Line : Line.substr(0, Brace)) + "\n";
      }
      return Result;
    };
    EXPECT_EQ(DropIDs(Actual), DropIDs(Expected));
  }
  // Another class is refused.
  const auto Storage = TObjectStorage::Create();
  // Both are element classes, yet of different kinds: assigning a title to an index must throw
  // instead of copying the rows they might share.
  TVELHtmlFormatObject& Index = Storage->Make(u"HTMLIndex");
  const auto Title = TVELHtmlPlanTitel::Create(nullptr);
  EXPECT_THROW(Index.Assign(Title.get()), ETesselAssignError);
}

// --- Classes ---------------------------------------------------------------------------------------

TEST(VELHtmlExportformatClassesTest, RegisteredInTheirOrderWithTheirNames) {
  RegisterFormatClasses();
  for (const UStringView Name : RegisteredClasses()) {
    const TTesselDataClass* const Class = DataClassRegistry().GetClass(Name);
    ASSERT_NE(Class, nullptr) << ToUtf8(Name);
    EXPECT_EQ(Class->PublicClassName, Name);
    // Loading a file creates objects from the class name in it, so each registered class must be
    // one that can be instantiated.
    EXPECT_FALSE(Class->IsAbstract()) << ToUtf8(Name);
  }
  // This class is registered under its C++ class name, unlike those whose public name starts with
  // "HTML".
  EXPECT_EQ(DataClassRegistry().GetClass(u"TVELHtmlPlanExportformat")->ClassName(),
            u"TVELHtmlPlanExportformat");
  // The intermediate classes and the lists are not registered.
  for (const UStringView Name :
       {u"TVELHtmlExportformat", u"TVELHtmlEinzelplanExportformat",
        u"TVELHtmlVertretungslisteExportformat", u"TVELHtmlTagesvertretungslisteExportformat",
        u"TVELHtmlExportformatliste", u"TVELHtmlVertretungslisteSpalten"}) {
    // GetClass answers an unknown name with null. A file that names one of these classes can
    // therefore not be loaded.
    EXPECT_EQ(DataClassRegistry().GetClass(Name), nullptr) << ToUtf8(Name);
  }
}

TEST(VELHtmlExportformatClassesTest, DataClassesAndDisplayNames) {
  RegisterFormatClasses();
  // A null DataClass is an expected result here, not a gap: for these formats DataClass() has to
  // return null.
  struct TCase {
    UStringView Name;
    const TTesselDataClass* DataClass;
    UStringView Display;
  };
  const TCase Cases[] = {
      {u"HTMLKlassenEinzelplan", &TVELKlasse::StaticDataClass(), u"Klassen Einzelplan"},
      {u"HTMLLehrerEinzelplan", &TVELLehrer::StaticDataClass(), u"Lehrer Einzelplan"},
      {u"HTMLRaumEinzelplan", &TVELRaum::StaticDataClass(), u"Raum Einzelplan"},
      {u"HTMLFachEinzelplan", &TVELFach::StaticDataClass(), u"Fach Einzelplan"},
      {u"HTMLSchuelerEinzelplan", &TVELSchueler::StaticDataClass(), u"Sch\u00FCler Einzelplan"},
      {u"HTMLAufsichtsplan", &TVELAufsichtsbereich::StaticDataClass(), u"Aufsichtsplan"},
      {u"HTMLKlassenvertretungsliste", &TVELKlasse::StaticDataClass(), u"Klassenvertretungen"},
      {u"HTMLLehrervertretungsliste", &TVELLehrer::StaticDataClass(), u"Lehrervertretungen"},
      {u"HTMLVertretungslehrerliste", &TVELLehrer::StaticDataClass(), u"Vertretungslehrer"},
      {u"HTMLTagesvertretungslisteNachKlassen", nullptr, u"Tagesvertretungen nach Klassen"},
      {u"HTMLTagesvertretungslisteNachLehrer", nullptr, u"Tagesvertretungen nach Lehrern"},
      {u"HTMLTagesvertretungslisteNachStunden", nullptr, u"Tagesvertretungen nach Stunden"},
      {u"HTML\u00C4nderungsabrechnung", &TVELLehrer::StaticDataClass(),
       u"\u00C4nderungsabrechnung"},
      {u"HTMLKalender", &TVELKlasse::StaticDataClass(), u"Kalender"},
      {u"HTMLLehrerZeitkonto", &TVELLehrer::StaticDataClass(), u"Lehrer Zeitkonto"},
      {u"HTMLPlan", &TVELTeam::StaticDataClass(), u"Gesamtplan"},
      {u"HTMLSammelexportformat", nullptr, u"Sammlung"},
      {u"TVELHtmlPlanExportformat", nullptr, u"TVELHtmlPlanExportformat"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(ToUtf8(C.Name));
    const auto Storage = TObjectStorage::Create();
    // The cast is unchecked, so only classes derived from TVELHtmlExportformat may be listed in
    // Cases; an element class such as HTMLIndex would give undefined behaviour.
    const auto& Format = static_cast<const TVELHtmlExportformat&>(Storage->Make(C.Name));
    // Compares addresses: the format must return the one static class object, not merely a class
    // of the same name.
    EXPECT_EQ(Format.DataClass(), C.DataClass);
    EXPECT_EQ(Format.GetDisplayClassName(), C.Display);
    EXPECT_EQ(Format.GetPublicClassName(), C.Name);
  }
}

TEST(VELHtmlExportformatClassesTest, DisplayNamesAreResourceStrings) {
  RegisterFormatClasses();
  const TResStringLookup Previous = GetResStringLookup();
  // Puts brackets around each text, so a text that bypasses the look-up shows by their absence.
  SetResStringLookup([](const TResString& AText) -> UString {
    return UString(u"[") + AText.Text + u"]";
  });
  // Created while the bracket look-up is active, so the button text a new format starts with is
  // covered as well as the display name asked for later.
  const auto Format = TVELHtmlKalenderExportformat::Create(nullptr);
  const UString Display = Format->GetDisplayClassName();
  const UString Next = Format->NextButtonText();
  // The look-up is shared beyond this test, so the previous one is put back as soon as both texts
  // are fetched, before anything is compared.
  SetResStringLookup(Previous);
  EXPECT_EQ(Display, u"[Kalender]");
  EXPECT_EQ(Next, u"[N\u00E4chster]");
}

TEST(VELHtmlExportformatClassesTest, OnlyTheNameMarksAFormatChanged) {
  RegisterFormatClasses();
  const auto Storage = TObjectStorage::Create();
  auto& Format = static_cast<TVELHtmlExportformat&>(Storage->Make(u"HTMLKalender"));
  // Clears what making the object may have set, so the checks below see only the effect of the
  // setters. The version is compared relative to its value here for the same reason.
  Storage->SetModified(false);
  const std::int64_t Version = Storage->FileVersion();
  Format.SetBgColor(255);
  Format.SetKey(u"VE");
  EXPECT_FALSE(Storage->Modified());
  Format.SetName(u"Kalender 2027");
  EXPECT_TRUE(Storage->Modified());
  // A changed name raises the file version by exactly one; setting an equal name must leave it
  // alone, which the repeated call below shows.
  EXPECT_EQ(Storage->FileVersion(), Version + 1);
  Format.SetName(u"Kalender 2027"); // the same name
  EXPECT_EQ(Storage->FileVersion(), Version + 1);
}

// --- The formats file ------------------------------------------------------------------------------

class VELHtmlExportformateFileTest : public ::testing::Test {
protected:
  VELHtmlExportformateFileTest() { RegisterFormatClasses(); }

  // All files lie in the fixture's own temporary folder, so tests can reuse names such as
  // "velora.hfm" without meeting each other's files.
  UString File(const char* AName) const { return FromUtf8(Folder.Path() + "/" + AName); }
  // A formats file of the formats; the text as written.
  std::string Write(const char* AName, const std::vector<UStringView>& AClasses,
                    const std::function<void(TVELHtmlExportformate&)>& AEdit = {}) const {
    const auto Storage = TVELHtmlExportformate::Create(File(AName));
    // Raised before each use: the first format is filled with salt 1, the second with 2. Two
    // formats of the same class in one file thus differ in their values.
    std::int32_t Salt = 0;
    for (const UStringView Class : AClasses) {
      TGUID ID;
      NewGuid(ID);
      auto Format = DataClassRegistry().GetClass(Class)->Create(Storage.get(), ID);
      // release() gives up ownership, and the storage's list takes it over with Add, since that
      // list owns its items. The raw pointer stays usable as long as the storage lives.
      auto* const Raw = static_cast<TVELHtmlExportformat*>(Format.release());
      Storage->Formate().Add(Raw);
      SetDistinctValues(*Raw, ++Salt);
    }
    // Runs after the distinct values are set, so what the caller sets here, a key for example, is
    // what ends up in the file. An empty function is skipped.
    if (AEdit) {
      AEdit(*Storage);
    }
    Storage->SaveToFile();
    return ReadFile(ToUtf8(File(AName)));
  }
  // The format classes a request can select, and the plain timetable format.
  static std::vector<UStringView> FormatClasses() {
    std::vector<UStringView> Names;
    for (const UStringView Name : RegisteredClasses()) {
      const TTesselDataClass* const Class = DataClassRegistry().GetClass(Name);
      // Drops the element classes, such as HTMLIndex, which are registered too but cannot stand in
      // the list of formats.
      if (Class->InheritsFrom(TVELHtmlExportformat::StaticDataClass())) {
        Names.push_back(Name);
      }
    }
    return Names;
  }

  TTempFolder Folder;
  // Collects the entries of the publishing log namespace from the fixture's construction on. Tests
  // that write several bad files therefore compare counts before and after a load.
  TLogCapture Log{VELPublishingLogNamespace};
};

TEST_F(VELHtmlExportformateFileTest, ANewStorage) {
  const auto Storage = TVELHtmlExportformate::Create(File("velora.hfm"));
  EXPECT_EQ(Storage->FileName(), File("velora.hfm"));
  EXPECT_EQ(Storage->DataformatVersion(), u"6.0.173");
  EXPECT_TRUE(Storage->Formate().IsEmpty());
  // Write() depends on this: it hands over released pointers that nobody else would free.
  EXPECT_TRUE(Storage->Formate().ItemOwner());
  EXPECT_EQ(Storage->FileFormat(), TTesselDataFileFormat::ffXML);
}

TEST_F(VELHtmlExportformateFileTest, EveryFormatClassReadsBackFromTheFile) {
  const std::vector<UStringView> Classes = FormatClasses();
  // Pins the number of format classes. Registering or removing one requires changing this number,
  // and the comparison by index below relies on the same list.
  ASSERT_EQ(Classes.size(), 18u);
  Write("velora.hfm", Classes);
  // A second, direct way to read the same file. Its saved text is compared at the end with that of
  // LoadHtmlExportformateFile, so both ways must yield the same content.
  const auto Written = TVELHtmlExportformate::Create(File("velora.hfm"));
  Written->LoadFromFile();
  const TVELHtmlExportformateSnapshot Read = LoadHtmlExportformateFile(File("velora.hfm"));
  ASSERT_EQ(Read->Formate().Count(), static_cast<std::int32_t>(Classes.size()));
  for (std::int32_t I = 0; I < Read->Formate().Count(); ++I) {
    EXPECT_EQ(Read->Formate().GetItem(I)->PublicClassName(), Classes[static_cast<std::size_t>(I)]);
  }
  EXPECT_EQ(Read->DataformatVersion(), u"6.0.173");
  // Setting a name marks a storage as changed, but loading one from a file must not.
  EXPECT_FALSE(Read->Modified());
  EXPECT_TRUE(Log.Entries().empty());
  EXPECT_EQ(Saved(*Read), Saved(*Written));
}

TEST_F(VELHtmlExportformateFileTest, TheFileForm) {
  const std::string Text = Write("velora.hfm", {u"HTMLKalender"}, [](TVELHtmlExportformate& S) {
    S.SetFileVersion(0);
  });
  pugi::xml_document Document;
  ASSERT_TRUE(Document.load_string(Text.c_str()));
  const pugi::xml_node Root = Document.child("Storage");
  std::vector<std::string> Children;
  for (const pugi::xml_node Child : Root.children()) {
    Children.emplace_back(Child.name());
  }
  // The common tags, no "FileVersion" at 0, the release, the formats.
  EXPECT_THAT(Children, ::testing::ElementsAre("Changed", "Created", "DataformatRelease",
                                               "Formate"));
  EXPECT_STREQ(Root.child_value("DataformatRelease"), "6.0.173");
  // A missing step on this path gives an empty node, not an error, so a wrong structure shows as a
  // failed comparison of the attributes below.
  const pugi::xml_node Item = Root.child("Formate").child("Items").child("Item");
  EXPECT_STREQ(Item.attribute("Class").value(), "HTMLKalender");
  EXPECT_FALSE(std::string(Item.attribute("ID").value()).empty());

  // No formats: no "Formate"; the release is the constant whatever was read.
  const auto Empty = TVELHtmlExportformate::Create(File("empty.hfm"));
  LoadText(*Empty, "<Storage><DataformatRelease>5.1</DataformatRelease></Storage>");
  EXPECT_EQ(Empty->DataformatVersion(), u"5.1");
  const std::string EmptyText = Saved(*Empty);
  EXPECT_THAT(EmptyText, HasSubstr("<DataformatRelease>6.0.173</DataformatRelease>"));
  EXPECT_THAT(EmptyText, ::testing::Not(HasSubstr("Formate")));
}

TEST_F(VELHtmlExportformateFileTest, AFileWrittenElsewhereWithOnlyTheRequiredTags) {
  WriteFile(ToUtf8(File("short.hfm")),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Storage>\n"
            " <DataformatRelease>6.0.100</DataformatRelease>\n"
            " <Formate><Items>\n"
            "  <Item Class=\"HTMLKlassenEinzelplan\" ID=\"{6A2E1C43-0A55-4C57-9E1B-3F1D1E2A9B01}\">"
            "<Key>VE</Key><Name>Klassen</Name></Item>\n"
            " </Items></Formate>\n</Storage>\n");
  const TVELHtmlExportformateSnapshot Read = LoadHtmlExportformateFile(File("short.hfm"));
  ASSERT_EQ(Read->Formate().Count(), 1);
  // The unchecked cast fits because the file written above names exactly this class.
  const auto& Format =
      static_cast<const TVELHtmlKlassenEinzelplanExportformat&>(*Read->Formate().GetItem(0));
  EXPECT_EQ(Format.Key(), u"VE");
  EXPECT_TRUE(Format.IndexGrouped()); // a new format has false
  EXPECT_TRUE(Format.TargetDir());
  EXPECT_EQ(Format.CSSFileName(), u"velora.main.css");
  // An absent button text is read as empty. It does not fall back to the text a new format may
  // start with.
  EXPECT_EQ(Format.NextButtonText(), u"");
  EXPECT_EQ(Format.CustomButtonText(), u"");
  // The element objects of the initialisation: teacher, room and subject shown.
  const TVELHtmlPlanTermininhalte& Inhalte = Format.Termin().Inhalte();
  EXPECT_TRUE(Inhalte.Lehrer().Sichtbar());
  EXPECT_EQ(Inhalte.Fach().Zeile(), 2);
  EXPECT_FALSE(Inhalte.Klasse().Sichtbar());
  EXPECT_TRUE(TVELHtmlKlassenEinzelplanExportformat::Create(nullptr)->IndexGrouped() == false);
}

// An old template name is replaced only when the file has no release at all and the name matches
// exactly. "5.0" shows that it is the missing release that counts, not a low one: with it the same
// name stays as it is.
TEST_F(VELHtmlExportformateFileTest, TheOldContentTemplate) {
  struct TCase {
    const char* Release; // nullptr: no "DataformatRelease"
    const char* Template;
    UStringView Expected;
  };
  const TCase Cases[] = {
      {nullptr, "velora.main.html", u"velora.content.main.html"},
      {"6.0.173", "velora.main.html", u"velora.main.html"},
      {"5.0", "velora.main.html", u"velora.main.html"},
      {nullptr, "other.html", u"other.html"},
      {nullptr, "VELORA.MAIN.HTML", u"VELORA.MAIN.HTML"}, // compared exactly
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Template);
    std::string Text = "<Storage>";
    if (C.Release != nullptr) {
      Text += std::string("<DataformatRelease>") + C.Release + "</DataformatRelease>";
    }
    Text += "<Formate><Items><Item Class=\"HTMLKalender\" "
            "ID=\"{6A2E1C43-0A55-4C57-9E1B-3F1D1E2A9B02}\"><Key>K</Key><Name>N</Name>"
            "<HTMLTemplate>";
    Text += std::string(C.Template) + "</HTMLTemplate></Item></Items></Formate></Storage>";
    // Overwrites the same file for each case. This works because LoadHtmlExportformateFile reads
    // the file on each call, unlike a reload under an unchanged name.
    WriteFile(ToUtf8(File("old.hfm")), Text);
    const TVELHtmlExportformateSnapshot Read = LoadHtmlExportformateFile(File("old.hfm"));
    ASSERT_EQ(Read->Formate().Count(), 1);
    EXPECT_EQ(Read->Formate().GetItem(0)->HTMLFileName(), C.Expected);
    // Without the element the version is left empty after loading, although a new storage starts
    // with "6.0.173". This is how a file without a release can be told apart.
    EXPECT_EQ(Read->DataformatVersion().empty(), C.Release == nullptr);
  }
}

// Derives its cases from a file holding all format classes: for each class found in it, nested
// element objects included, the required tags are taken from the tables. Each case then removes
// one such tag and expects an empty storage and one log entry.
TEST_F(VELHtmlExportformateFileTest, EveryRequiredTagMakesTheWholeFileUnreadable) {
  const std::string Text = Write("velora.hfm", FormatClasses());
  const std::map<UString, TTableRows> Classes = AllClasses();
  // Each required tag once per class that has it, wherever it first stands.
  std::set<std::pair<std::string, std::string>> Done;
  pugi::xml_document Document;
  ASSERT_TRUE(Document.load_string(Text.c_str()));
  std::vector<std::pair<std::string, std::string>> Cases;
  for (const pugi::xpath_node& Node : Document.select_nodes("//*[@Class]")) {
    const std::string Class = Node.node().attribute("Class").value();
    for (const TTableRow& Row : Classes.at(FromUtf8(Class))) {
      // The insertion is tried only for required rows, and its second member is true only the
      // first time a pair of class and tag comes up. Later objects of the same class add no
      // further cases.
      if (Row.Absent == u"req" && Done.insert({Class, ToUtf8(Row.Tag)}).second) {
        Cases.emplace_back(Class, ToUtf8(Row.Tag));
      }
    }
  }
  // Guards against a test that passes because the query or the tables yielded hardly any cases.
  ASSERT_GE(Cases.size(), 40u);
  for (const auto& [Class, Tag] : Cases) {
    SCOPED_TRACE(Class + " " + Tag);
    pugi::xml_document Broken;
    // Parsed anew from the intact text for each case, so just one tag is missing at a time.
    ASSERT_TRUE(Broken.load_string(Text.c_str()));
    const std::string Query = "//*[@Class='" + Class + "'][" + Tag + "]";
    pugi::xml_node Holder = Broken.select_node(Query.c_str()).node();
    ASSERT_FALSE(Holder.empty());
    Holder.remove_child(Tag.c_str());
    WriteFile(ToUtf8(File("broken.hfm")), DocumentText(Broken));
    const std::size_t Logged = Log.Entries().size();
    const TVELHtmlExportformateSnapshot Read = LoadHtmlExportformateFile(File("broken.hfm"));
    EXPECT_TRUE(Read->Formate().IsEmpty());
    // Even after a failed load the storage carries the requested file name, which a later reload
    // compares with.
    EXPECT_EQ(Read->FileName(), File("broken.hfm"));
    // Exactly one entry per failed load. The assertion also makes sure that back() below has an
    // entry to return.
    ASSERT_EQ(Log.Entries().size(), Logged + 1);
    EXPECT_THAT(Log.Entries().back(), HasSubstr("broken.hfm"));
    EXPECT_THAT(Log.Entries().back(), HasSubstr("XML-Tag \"" + Tag + "\" erwartet"));
  }
}

TEST_F(VELHtmlExportformateFileTest, UnreadableFiles) {
  struct TCase {
    const char* Text;
    const char* Message;
  };
  // The cases fail at successive stages: parsing the XML, finding the class, reading the two
  // attributes, and last the type check. HTMLIndex is registered, so it gets past the class
  // look-up and is refused only because it is no format.
  const TCase Cases[] = {
      {"<Storage><Formate", "XML"},
      {"<Storage><Formate><Items><Item Class=\"HTMLUnbekannt\" "
       "ID=\"{6A2E1C43-0A55-4C57-9E1B-3F1D1E2A9B03}\"/></Items></Formate></Storage>",
       "Klasse \"HTMLUnbekannt\" wurde nicht registriert."},
      {"<Storage><Formate><Items><Item ID=\"{6A2E1C43-0A55-4C57-9E1B-3F1D1E2A9B03}\"/>"
       "</Items></Formate></Storage>",
       "XML-Attribut \"Class\" erwartet."},
      {"<Storage><Formate><Items><Item Class=\"HTMLKalender\"><Key>K</Key><Name>N</Name></Item>"
       "</Items></Formate></Storage>",
       "XML-Attribut \"ID\" erwartet."},
      // An element class in the place of a format.
      {"<Storage><Formate><Items><Item Class=\"HTMLIndex\" "
       "ID=\"{6A2E1C43-0A55-4C57-9E1B-3F1D1E2A9B03}\"/></Items></Formate></Storage>",
       "kein Objekt der Klasse \"TVELHtmlExportformat\""},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Text);
    WriteFile(ToUtf8(File("bad.hfm")), C.Text);
    const std::size_t Logged = Log.Entries().size();
    const TVELHtmlExportformateSnapshot Read = LoadHtmlExportformateFile(File("bad.hfm"));
    EXPECT_TRUE(Read->Formate().IsEmpty());
    ASSERT_EQ(Log.Entries().size(), Logged + 1);
    EXPECT_THAT(Log.Entries().back(), HasSubstr(C.Message));
  }
}

// A missing file and an empty name count as normal states: unlike an unreadable file, they leave
// no log entry. The release is that of a new storage, as nothing was read.
TEST_F(VELHtmlExportformateFileTest, AMissingFileOrNoNameLoadsNothingQuietly) {
  for (const UString& Name : {File("missing.hfm"), UString()}) {
    const TVELHtmlExportformateSnapshot Read = LoadHtmlExportformateFile(Name);
    EXPECT_TRUE(Read->Formate().IsEmpty());
    EXPECT_EQ(Read->DataformatVersion(), u"6.0.173");
    EXPECT_EQ(Read->FileName(), Name);
  }
  EXPECT_TRUE(Log.Entries().empty());
}

TEST_F(VELHtmlExportformateFileTest, TagsWithUmlautsAreUTF8InTheFile) {
  const std::string Text = Write("velora.hfm", {u"HTMLKlassenvertretungsliste"});
  // The literals are split after the escape because a hexadecimal escape takes in all hex digits
  // that follow. Unsplit, the "b" of "berfarbe" would become part of it.
  EXPECT_THAT(Text, HasSubstr("<Maus\xC3\xBC" "berfarbe>"));
  EXPECT_THAT(Text, HasSubstr("<\xC3\x9C" "berschriftText>"));
  EXPECT_THAT(Text, HasSubstr("<\xC3\x9C" "berschrift>"));
  EXPECT_THAT(Text, HasSubstr("<\xC3\x9C" "berschriftHintergrundfarbe2>"));
  const TVELHtmlExportformateSnapshot Read = LoadHtmlExportformateFile(File("velora.hfm"));
  ASSERT_EQ(Read->Formate().Count(), 1);
  const auto& Format =
      static_cast<const TVELHtmlKlassenVertretungslisteExportformat&>(*Read->Formate().GetItem(0));
  EXPECT_NE(Format.TabellenIndex().Mausüberfarbe(), 7397631);
  // The value contains an umlaut as well, so text content and not just tag names must survive the
  // way through UTF-8.
  EXPECT_THAT(ToUtf8(Format.TabellenIndex().ÜberschriftText()), HasSubstr("Wert \xC3\xA4"));
}

// The fixture was written by our writer (HtmlExportformateSeeds); it reads
// back with its values.
TEST_F(VELHtmlExportformateFileTest, TheFixtureReadsAndWritesBackUnchanged) {
  const std::string Fixture = VELORA_TEST_DATA "/formats/velora.hfm";
  const TVELHtmlExportformateSnapshot Read = LoadHtmlExportformateFile(FromUtf8(Fixture));
  ASSERT_EQ(Read->Formate().Count(), 7);
  EXPECT_TRUE(Log.Entries().empty());
  const auto& Klassen =
      static_cast<const TVELHtmlKlassenEinzelplanExportformat&>(*Read->Formate().GetItem(0));
  EXPECT_EQ(Klassen.Key(), u"VE");
  EXPECT_EQ(Klassen.Name(), u"Klassenpl\u00E4ne");
  EXPECT_EQ(Klassen.Termin().Inhalte().Raum().Zeile(), 1);
  const auto& Liste =
      static_cast<const TVELHtmlKlassenVertretungslisteExportformat&>(*Read->Formate().GetItem(1));
  EXPECT_EQ(Liste.Tabelle().Spalten().Count(), 3);
  EXPECT_EQ(Liste.Tabelle().Spalten().GetItem(2)->Überschrift(), u"Vertretung");
  const auto& Sammlung =
      static_cast<const TVELHtmlSammelExportformat&>(*Read->Formate().GetItem(3));
  ASSERT_EQ(Sammlung.Formate().Count(), 2);
  // Compares addresses: the collection refers to the formats of the storage itself, not to copies
  // with equal values.
  EXPECT_EQ(Sammlung.Formate().GetItem(0), &Klassen);
  EXPECT_EQ(Sammlung.Formate().GetItem(1), &Liste);
  // The formats the information server's tests ask for: a teacher timetable,
  // the daily list by classes and the overall page on its own template.
  EXPECT_EQ(Read->Formate().GetItem(4)->PublicClassName(), u"HTMLLehrerEinzelplan");
  EXPECT_EQ(Read->Formate().GetItem(5)->PublicClassName(),
            u"HTMLTagesvertretungslisteNachKlassen");
  EXPECT_EQ(Read->Formate().GetItem(6)->PublicClassName(), u"HTMLPlan");
  EXPECT_EQ(Read->Formate().GetItem(6)->HTMLFileName(), u"velora.plan.main.html");
  // A new format's initial values and the values read for missing tags
  // differ: the file (of new formats) has no style sheet, the formats read
  // from it the default one; written and read once more, nothing changes.
  EXPECT_EQ(ReadFile(Fixture).find("<CSSTemplate>"), std::string::npos);
  EXPECT_EQ(Klassen.CSSFileName(), u"velora.main.css");
  EXPECT_EQ(Klassen.CustomButtonText(), u"Halden Systems");
  const std::string Once = Saved(*Read);
  // The text is loaded from memory, so this storage needs no file name.
  const auto Again = TVELHtmlExportformate::Create(UString());
  LoadText(*Again, Once);
  EXPECT_EQ(Saved(*Again), Once);
}

// --- Current formats, reload and look-up -------------------------------------------------------------

TEST_F(VELHtmlExportformateFileTest, LoadAndReload) {
  Write("a.hfm", {u"HTMLKalender"});
  Write("b.hfm", {u"HTMLKalender", u"HTMLPlan"});
  TVELCurrentHtmlExportformate Current(File("a.hfm"));
  // Constructing the object only notes the name. Get() already returns a usable, empty storage
  // before the first load, so callers need no null check here.
  const TVELHtmlExportformateSnapshot Unloaded = Current.Get();
  EXPECT_TRUE(Unloaded->Formate().IsEmpty());
  Current.LoadHtmlExportformate();
  const TVELHtmlExportformateSnapshot A = Current.Get();
  EXPECT_NE(A, Unloaded);
  EXPECT_EQ(A->Formate().Count(), 1);

  // The same name (exactly): nothing happens.
  Current.ReloadHtmlExportformate(File("a.hfm"));
  EXPECT_EQ(Current.Get(), A);
  // Another name: a fresh storage; the old snapshot stays whole for its holder.
  Current.ReloadHtmlExportformate(File("b.hfm"));
  const TVELHtmlExportformateSnapshot B = Current.Get();
  EXPECT_NE(B, A);
  EXPECT_EQ(B->Formate().Count(), 2);
  EXPECT_EQ(B->FileName(), File("b.hfm"));
  EXPECT_EQ(A->Formate().Count(), 1);
  EXPECT_EQ(A->Formate().GetItem(0)->PublicClassName(), u"HTMLKalender");

  // A missing file: an empty storage of that name, and again nothing on the
  // same name.
  Current.ReloadHtmlExportformate(File("gone.hfm"));
  const TVELHtmlExportformateSnapshot Gone = Current.Get();
  EXPECT_TRUE(Gone->Formate().IsEmpty());
  // The file exists from now on, but the name is unchanged, so the reload below must keep the
  // empty storage. A file that appears later is picked up only after a switch to another name.
  Write("gone.hfm", {u"HTMLKalender"});
  Current.ReloadHtmlExportformate(File("gone.hfm"));
  EXPECT_EQ(Current.Get(), Gone);
  // An unreadable one: empty too.
  WriteFile(ToUtf8(File("bad.hfm")), "<Storage><Formate>");
  Current.ReloadHtmlExportformate(File("bad.hfm"));
  EXPECT_TRUE(Current.Get()->Formate().IsEmpty());
  EXPECT_EQ(Current.Get()->FileName(), File("bad.hfm"));
}

TEST_F(VELHtmlExportformateFileTest, FindTheFormatOfARequest) {
  // Items 0 and 1 share a class, item 2 has the same key as item 0 apart from case but another
  // class, and item 3 is the only one of its class. The keys set here replace those that Write()
  // filled in.
  Write("find.hfm",
        {u"HTMLKlassenEinzelplan", u"HTMLKlassenEinzelplan", u"HTMLLehrerEinzelplan",
         u"HTMLTagesvertretungslisteNachKlassen"},
        [](TVELHtmlExportformate& S) {
          S.Formate().GetItem(0)->SetKey(u"ve");
          S.Formate().GetItem(1)->SetKey(u"VE2");
          S.Formate().GetItem(2)->SetKey(u"VE");
        });
  const TVELHtmlExportformateSnapshot S = LoadHtmlExportformateFile(File("find.hfm"));
  const TVELHtmlExportformatliste& F = S->Formate();
  using Klassen = TVELHtmlKlassenEinzelplanExportformat;
  // "VE" finds item 0 with key "ve", so case is ignored. Item 2 has exactly "VE" but is of another
  // class and does not count.
  EXPECT_EQ(FindHtmlExportformat<Klassen>(*S, u"VE"), F.GetItem(0));
  EXPECT_EQ(FindHtmlExportformat<Klassen>(*S, u"ve2"), F.GetItem(1));
  EXPECT_EQ(FindHtmlExportformat<Klassen>(*S, u"PL"), F.GetItem(1)); // the last of the class
  EXPECT_EQ(FindHtmlExportformat<Klassen>(*S, u""), F.GetItem(1));
  EXPECT_EQ(FindHtmlExportformat<TVELHtmlLehrerEinzelplanExportformat>(*S, u"PL"), F.GetItem(2));
  // Only the exact class counts.
  EXPECT_EQ(FindHtmlExportformat<TVELHtmlTagesvertretungslisteExportformat>(*S, u"VE"), nullptr);
  EXPECT_EQ(FindHtmlExportformat<TVELHtmlEinzelplanExportformat>(*S, u"VE"), nullptr);
  EXPECT_EQ(FindHtmlExportformat<TVELHtmlPlanExportformat>(*S, u"VE"), nullptr);
  // No key is "x", so the only format of the class is returned. Null is left for the case that the
  // class does not occur at all, as with the calendar below.
  EXPECT_EQ(FindHtmlExportformat<TVELHtmlTagesvertretungslisteNachKlassenExportformat>(*S, u"x"),
            F.GetItem(3));
  EXPECT_EQ(FindHtmlExportformat<TVELHtmlKalenderExportformat>(*S, u"VE"), nullptr);
  // Only A-Z fold.
  Write("umlaut.hfm", {u"HTMLKalender", u"HTMLKalender"}, [](TVELHtmlExportformate& A) {
    A.Formate().GetItem(0)->SetKey(u"\u00E4");
    A.Formate().GetItem(1)->SetKey(u"Z");
  });
  const TVELHtmlExportformateSnapshot U = LoadHtmlExportformateFile(File("umlaut.hfm"));
  // A capital umlaut does not match the small one in item 0, so the look-up falls back to the last
  // calendar, item 1. The second format exists to make this fallback distinguishable from a match.
  EXPECT_EQ(FindHtmlExportformat<TVELHtmlKalenderExportformat>(*U, u"\u00C4"),
            U->Formate().GetItem(1));
  EXPECT_EQ(FindHtmlExportformat<TVELHtmlKalenderExportformat>(*U, u"\u00E4"),
            U->Formate().GetItem(0));
}

// Readers look formats up while another thread replaces the storage again
// and again; each works with the snapshot it took (run under tsan too).
TEST_F(VELHtmlExportformateFileTest, ReloadWhileOtherThreadsRead) {
  // The number of formats and their key belong together: one format with "ONE", or two with "TWO".
  // A mixture of the two would reveal a storage seen halfway through a change.
  Write("one.hfm", {u"HTMLKalender"}, [](TVELHtmlExportformate& S) {
    S.Formate().GetItem(0)->SetKey(u"ONE");
  });
  Write("two.hfm", {u"HTMLKalender", u"HTMLKalender"}, [](TVELHtmlExportformate& S) {
    S.Formate().GetItem(0)->SetKey(u"TWO");
    S.Formate().GetItem(1)->SetKey(u"TWO");
  });
  TVELCurrentHtmlExportformate Current(File("one.hfm"));
  // Must come before the readers start: the empty storage returned until then fits neither pair
  // and would be counted as wrong.
  Current.LoadHtmlExportformate();
  std::atomic<bool> Stop{false};
  std::atomic<int> Wrong{0};
  std::vector<std::thread> Readers;
  for (int T = 0; T < 3; ++T) {
    Readers.emplace_back([&] {
      while (!Stop.load()) {
        // Holding the snapshot keeps the storage alive for this pass, and with it the format
        // pointer found below, even if a reload replaces it meanwhile. Calling Get() twice could
        // deliver two different storages.
        const TVELHtmlExportformateSnapshot S = Current.Get();
        // Neither file has the key "X", so this takes the fallback path, which goes through the
        // formats to the last one of the class.
        const auto* const Format = FindHtmlExportformat<TVELHtmlKalenderExportformat>(*S, u"X");
        const std::int32_t Count = S->Formate().Count();
        const UString Key = Format != nullptr ? Format->Key() : UString();
        if (!((Count == 1 && Key == u"ONE") || (Count == 2 && Key == u"TWO"))) {
          ++Wrong;
        }
      }
    });
  }
  for (int I = 0; I < 20; ++I) {
    // Starts with "two.hfm", as "one.hfm" is already loaded, and then alternates. The name thus
    // differs each time and each call really replaces the storage. The last pass has I = 19, an
    // odd number, so "one.hfm" with its single format remains.
    Current.ReloadHtmlExportformate(File(I % 2 == 0 ? "two.hfm" : "one.hfm"));
  }
  // Set before joining, otherwise the readers would loop forever. The joins are needed before the
  // threads are destroyed, and they make the final count in Wrong complete.
  Stop = true;
  for (std::thread& Reader : Readers) {
    Reader.join();
  }
  EXPECT_EQ(Wrong.load(), 0);
  EXPECT_EQ(Current.Get()->Formate().Count(), 1);
}

} // namespace
} // namespace velora
