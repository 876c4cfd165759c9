// The list formats: columns and their headings, the tables' column lists,
// the overall plan's switches and the release of a collection.
#include "publishing/VELHtmlListenformate.h"

#include "HtmlFormateTestSupport.h"
#include "model/PlanBuilder.h"

#include <gtest/gtest.h>

namespace velora {
namespace {

using namespace formattables;
using enum TVELVertretungslisteSpalteninhalt;
using enum TVELLehrerSollIstVergleichSpalteninhalt;

// Most cases make a format by its class name, save it as text and read it into a second storage.
// For the substitution list a heading has two sources: with the plan passed in it is one of the
// plan's labels, with nullptr a fixed German caption.
class VELHtmlListenformateTest : public ::testing::Test {
protected:
  VELHtmlListenformateTest() {
    // Registration has to come first, because the cases ask for formats by class name.
    RegisterFormatClasses();
    // Labels "L0" to "L19": the captions of the plan's columns come from them.
    for (std::int32_t I = 0; I < 20; ++I) {
      B.Settings().Bezeichnungen().Add(FromUtf8("L" + std::to_string(I)));
    }
  }
  modeltest::TPlanBuilder B;
};

TEST_F(VELHtmlListenformateTest, ANewTableHasOneColumnPerContent) {
  const auto Table = TVELHtmlVertretungslisteTabelle::Create(nullptr);
  const TVELHtmlVertretungslisteSpalten& Columns = Table->Spalten();
  ASSERT_EQ(Columns.Count(), 25);
  // The position of a column in a new table equals the number of its content. That is why the
  // counter can be cast to the enumeration, and why other cases may delete a content by its index.
  for (std::uint8_t I = 0; I < 25; ++I) {
    const auto Content = static_cast<TVELVertretungslisteSpalteninhalt>(I);
    const TVELHtmlVertretungslisteSpalte& Column = *Columns.GetItem(I);
    EXPECT_EQ(Column.Inhalt(), Content);
    EXPECT_EQ(Column.Breite(), 0);
    // The heading was set when the table was created without a plan, so it is the fixed caption.
    // Name asks the plan handed to it at the time of the call and yields the label instead.
    EXPECT_EQ(Column.Überschrift(), GetSpalteninhaltCaption(nullptr, Content)) << int(I);
    EXPECT_EQ(Column.Name(&B.Plan()), GetSpalteninhaltCaption(&B.Plan(), Content)) << int(I);
  }
  EXPECT_EQ(Columns.GetItem(0)->Überschrift(), u"Datum");
  EXPECT_EQ(Columns.GetItem(24)->Inhalt(), siVLehrerArt);

  const auto Account = TVELHtmlZeitkontoTabelle::Create(nullptr);
  ASSERT_EQ(Account->Spalten().Count(), 7);
  EXPECT_EQ(Account->Spalten().GetItem(5)->Inhalt(), lsivGrund);
  EXPECT_EQ(Account->Spalten().GetItem(5)->Überschrift(), u"Grund");
  EXPECT_EQ(Account->ÜberschriftSchriftart().Size, 28);
}

// The heading is a stored text that starts as the caption of the content. SetInhalt overwrites it
// only when the content really changes, so a user's own heading lasts until then.
TEST_F(VELHtmlListenformateTest, AStoredHeadingSurvivesAndANewContentReplacesIt) {
  const auto Storage = TObjectStorage::Create();
  auto& Column =
      static_cast<TVELHtmlVertretungslisteSpalte&>(Storage->Make(u"HTMLVertretungslisteSpalte"));
  Column.SetInhalt(siKlasse, &B.Plan());
  EXPECT_EQ(Column.Überschrift(), u"L0");
  Column.SetÜberschrift(u"Jahrgang");
  const auto Read = TObjectStorage::Create();
  LoadText(*Read, Saved(*Storage));
  auto& Back = static_cast<TVELHtmlVertretungslisteSpalte&>(*Read->Object());
  EXPECT_EQ(Back.Inhalt(), siKlasse);
  EXPECT_EQ(Back.Überschrift(), u"Jahrgang");
  // Name is worked out from the content and the plan, so the custom heading "Jahrgang" has no
  // influence on it.
  EXPECT_EQ(Back.Name(&B.Plan()), u"L0");
  Back.SetInhalt(siKlasse, &B.Plan()); // the same content: nothing changes
  EXPECT_EQ(Back.Überschrift(), u"Jahrgang");
  // A real change from siKlasse to siRaum drops "Jahrgang" in favour of the label L4.
  Back.SetInhalt(siRaum, &B.Plan());
  EXPECT_EQ(Back.Überschrift(), u"L4");
  Back.SetInhalt(siDatum, nullptr);
  EXPECT_EQ(Back.Überschrift(), u"Datum");

  const auto Account = TVELHtmlZeitkontoSpalte::Create(nullptr);
  EXPECT_EQ(Account->Überschrift(), u"K\u00FCrzel");
  Account->SetÜberschrift(u"Eigen");
  // A new account column already has the content lsivKuerzel, so this call changes nothing and
  // "Eigen" stays.
  Account->SetInhalt(lsivKuerzel, nullptr);
  EXPECT_EQ(Account->Überschrift(), u"Eigen");
  // The account columns have fixed captions: even with the plan passed in, the heading is
  // "Stunden" and not an L label.
  Account->SetInhalt(lsivStunden, &B.Plan());
  EXPECT_EQ(Account->Überschrift(), u"Stunden");
}

TEST_F(VELHtmlListenformateTest, ContainsAndATableWithoutColumns) {
  const auto Storage = TObjectStorage::Create();
  auto& Table =
      static_cast<TVELHtmlVertretungslisteTabelle&>(Storage->Make(u"HTMLVertretungslisteTabelle"));
  EXPECT_TRUE(Table.Spalten().Contains(siKlasse));
  // Index 7 is siKlasse, as a new table lists the contents in the order of their numbers.
  Table.Spalten().Delete(7);
  EXPECT_FALSE(Table.Spalten().Contains(siKlasse));
  EXPECT_TRUE(Table.Spalten().Contains(siRaum));
  Table.Spalten().Clear();
  EXPECT_FALSE(Table.Spalten().Contains(siKlasse));
  EXPECT_FALSE(Table.Spalten().Contains(siDatum));
  // No columns: no "Spalten" in the file, and none after reading.
  const std::string Text = Saved(*Storage);
  EXPECT_FALSE(HasChild(Text, u"Spalten"));
  const auto Read = TObjectStorage::Create();
  // A new table starts with 25 columns. Reading a text without the element must therefore empty
  // the list, or the initial columns would come back.
  LoadText(*Read, Text);
  EXPECT_TRUE(static_cast<const TVELHtmlVertretungslisteTabelle&>(*Read->Object()).Spalten().IsEmpty());

  const auto Account = TVELHtmlZeitkontoTabelle::Create(nullptr);
  EXPECT_TRUE(Account->Spalten().Contains(lsivBemerkung));
  Account->Spalten().Clear();
  EXPECT_FALSE(Account->Spalten().Contains(lsivBemerkung));
}

TEST_F(VELHtmlListenformateTest, TheColumnsOfAFileReplaceTheInitialOnes) {
  const auto Storage = TObjectStorage::Create();
  auto& Format = static_cast<TVELHtmlLehrerVertretungslisteExportformat&>(
      Storage->Make(u"HTMLLehrervertretungsliste"));
  TVELHtmlVertretungslisteSpalten& Columns = Format.Tabelle().Spalten();
  // Deleting from the front leaves the last two of the 25 columns, siOLehrerLangname and
  // siVLehrerArt.
  while (Columns.Count() > 2) {
    Columns.Delete(0);
  }
  Columns.GetItem(1)->SetBreite(120);
  const auto Read = TObjectStorage::Create();
  LoadText(*Read, Saved(*Storage));
  const auto& Back = static_cast<const TVELHtmlLehrerVertretungslisteExportformat&>(*Read->Object());
  // The count is 2 and not 27: the columns read take the place of the initial 25 and are not
  // appended to them.
  ASSERT_EQ(Back.Tabelle().Spalten().Count(), 2);
  EXPECT_EQ(Back.Tabelle().Spalten().GetItem(0)->Inhalt(), siOLehrerLangname);
  EXPECT_EQ(Back.Tabelle().Spalten().GetItem(1)->Breite(), 120);
  // The table's setter copies the columns.
  const auto Table = TVELHtmlVertretungslisteTabelle::Create(nullptr);
  Table->SetSpalten(Back.Tabelle().Spalten());
  ASSERT_EQ(Table->Spalten().Count(), 2);
  // Different addresses show that the table got column objects of its own.
  EXPECT_NE(Table->Spalten().GetItem(1), Back.Tabelle().Spalten().GetItem(1));
  EXPECT_EQ(Table->Spalten().GetItem(1)->Inhalt(), siVLehrerArt);
}

TEST_F(VELHtmlListenformateTest, TheOverallPlanAndTheSubstitutionListSwitches) {
  const auto Storage = TObjectStorage::Create();
  auto& Plan = static_cast<TVELHtmlGesamtExportformat&>(Storage->Make(u"HTMLPlan"));
  EXPECT_TRUE(Plan.Schuelerplaene());
  std::string Text = Saved(*Storage);
  EXPECT_NE(Text.find("<StudentSchedules>1</StudentSchedules>"), std::string::npos);
  const auto Read = TObjectStorage::Create();
  LoadText(*Read, Text);
  EXPECT_TRUE(static_cast<const TVELHtmlGesamtExportformat&>(*Read->Object()).Schuelerplaene());
  const auto Without = TObjectStorage::Create();
  // A new format has the switch on, but a file without the element reads as off. The element is
  // therefore written even while the switch has its initial value.
  LoadText(*Without, WithoutChild(Text, u"StudentSchedules"));
  EXPECT_FALSE(static_cast<const TVELHtmlGesamtExportformat&>(*Without->Object()).Schuelerplaene());

  // Saving the storage from here on yields the list, so Text is taken again after the switch has
  // been set.
  auto& List = static_cast<TVELHtmlVertretungslehrerlisteExportformat&>(
      Storage->Make(u"HTMLVertretungslehrerliste"));
  EXPECT_FALSE(List.HeuteMorgen());
  EXPECT_EQ(List.Tabelle().GeradeZeilenfarbe(), 16443110);
  List.SetHeuteMorgen(true);
  Text = Saved(*Storage);
  const auto Back = TObjectStorage::Create();
  LoadText(*Back, Text);
  const auto& ListBack = static_cast<const TVELHtmlVertretungslehrerlisteExportformat&>(*Back->Object());
  EXPECT_TRUE(ListBack.HeuteMorgen());
  EXPECT_EQ(ListBack.Tabelle().GeradeZeilenfarbe(), 16443110);
}

// A collection that goes leaves every collection of its storage, its own
// list included; the formats it referred to stay.
TEST_F(VELHtmlListenformateTest, TheReleaseOfACollection) {
  const auto Storage = TVELHtmlExportformate::Create(UString());
  TVELHtmlExportformatliste& All = Storage->Formate();
  // Makes a format by class name and passes the released pointer to the storage's list. The
  // pointer returned is only for looking at the format and must not be used once the format has
  // been removed from All.
  const auto Add = [&](UStringView AClass) {
    TGUID ID;
    NewGuid(ID);
    auto* const Format =
        static_cast<TVELHtmlExportformat*>(DataClassRegistry().GetClass(AClass)->Create(Storage.get(), ID).release());
    All.Add(Format);
    return Format;
  };
  auto* const Plan = Add(u"HTMLKlassenEinzelplan");
  auto* const A = static_cast<TVELHtmlSammelExportformat*>(Add(u"HTMLSammelexportformat"));
  auto* const B2 = static_cast<TVELHtmlSammelExportformat*>(Add(u"HTMLSammelexportformat"));
  // The references cross on purpose: A lists Plan, B2 and itself, B2 lists A, Plan and itself.
  // Removing one collection thus meets a plain format, another collection and a self reference.
  A->Formate().Add(Plan);
  A->Formate().Add(B2);
  A->Formate().Add(A);
  B2->Formate().Add(A);
  B2->Formate().Add(Plan);
  B2->Formate().Add(B2);
  EXPECT_FALSE(A->Formate().ItemOwner());

  // A is gone after this line and its pointer is not used again. B2 held A, Plan and B2, and keeps
  // the last two in their order.
  All.Remove(A);
  ASSERT_EQ(All.Count(), 2);
  ASSERT_EQ(B2->Formate().Count(), 2);
  EXPECT_EQ(B2->Formate().GetItem(0), Plan);
  EXPECT_EQ(B2->Formate().GetItem(1), B2);
  All.Remove(B2);
  ASSERT_EQ(All.Count(), 1);
  EXPECT_EQ(All.GetItem(0), Plan);
  // Reading the key shows that Plan outlived both collections that referred to it.
  EXPECT_EQ(Plan->Key(), u"");

  // References read from a file, and a storage freed whole.
  const auto Other = TVELHtmlExportformate::Create(UString());
  // The collection's inner items carry only class and ID. One names the calendar, which follows
  // later in the text, the other the collection itself.
  LoadText(*Other, "<Storage><Formate><Items>"
                   "<Item Class=\"HTMLSammelexportformat\" ID=\"{6A2E1C43-0A55-4C57-9E1B-3F1D1E2A9B10}\">"
                   "<Key>S</Key><Name>S</Name><Formate><Items>"
                   "<Item Class=\"HTMLKalender\" ID=\"{6A2E1C43-0A55-4C57-9E1B-3F1D1E2A9B11}\"/>"
                   "<Item Class=\"HTMLSammelexportformat\" ID=\"{6A2E1C43-0A55-4C57-9E1B-3F1D1E2A9B10}\"/>"
                   "</Items></Formate></Item>"
                   "<Item Class=\"HTMLKalender\" ID=\"{6A2E1C43-0A55-4C57-9E1B-3F1D1E2A9B11}\">"
                   "<Key>K</Key><Name>K</Name></Item>"
                   "</Items></Formate></Storage>");
  // Two formats, not four: the inner items are tied to the outer ones by their ID and add no
  // formats of their own, as the address comparisons below confirm.
  ASSERT_EQ(Other->Formate().Count(), 2);
  const auto& Collection = static_cast<const TVELHtmlSammelExportformat&>(*Other->Formate().GetItem(0));
  ASSERT_EQ(Collection.Formate().Count(), 2);
  EXPECT_EQ(Collection.Formate().GetItem(0), Other->Formate().GetItem(1));
  EXPECT_EQ(Collection.Formate().GetItem(1), &Collection);
  EXPECT_EQ(Collection.Formate().GetItem(0)->Key(), u"K");
}

} // namespace
} // namespace velora
