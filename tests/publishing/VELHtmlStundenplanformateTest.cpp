// The timetable formats: what the single-plan formats show in a cell, the
// cell contents read from a file, the element setters.
#include "publishing/VELHtmlStundenplanformate.h"

#include "HtmlFormateTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace velora {
namespace {

using namespace formattables;

// Runs the timetable formats along three routes: made by class name in an object storage, saved as
// text and read into another storage, and set directly through their setters. The fixture
// registers the format classes first, since the storages make the formats by their class names.
// ContentsOf and Visible boil the eleven contents of a cell down to one string of names and rows,
// so a case compares a whole cell at once. The reading case goes from Saved, through removals in
// the XML, to LoadText into a fresh storage for each stage.
class VELHtmlStundenplanformateTest : public ::testing::Test {
protected:
  VELHtmlStundenplanformateTest() { RegisterFormatClasses(); }
};

// The contents in their fixed order, by name.
std::vector<std::pair<const char*, const TVELHtmlPlanTermininhalt*>>
ContentsOf(const TVELHtmlPlanTermininhalte& AContents) {
  // The addresses are those of the objects AContents hands out, not of copies, so the list must
  // not outlive AContents. The order here is also the order of the names in the strings the cases
  // expect.
  return {{"Klasse", &AContents.Klasse()},     {"Lehrer", &AContents.Lehrer()},
          {"Raum", &AContents.Raum()},         {"Fach", &AContents.Fach()},
          {"Woche", &AContents.Woche()},       {"Veranstaltung", &AContents.Veranstaltung()},
          {"Block", &AContents.Block()},       {"Periode", &AContents.Periode()},
          {"Zeit", &AContents.Zeit()},         {"Titel", &AContents.Titel()},
          {"Bemerkung", &AContents.Bemerkung()}};
}

// "Name:Row" of the visible contents.
std::string Visible(const TVELHtmlPlanTermininhalte& AContents) {
  std::string Text;
  for (const auto& [Name, Content] : ContentsOf(AContents)) {
    if (Content->Sichtbar()) {
      // The blank after each entry is part of the result: row 1 of a visible room gives "Raum:1 "
      // and the expected strings end in a blank too.
      Text += std::string(Name) + ":" + std::to_string(Content->Zeile()) + " ";
    } else if (Content->Zeile() != 0) {
      // A hidden content in a row other than 0 is written out as well. An expected string without
      // it therefore proves two things: the content is hidden and its row is 0.
      Text += std::string(Name) + " hidden in row " + std::to_string(Content->Zeile()) + " ";
    }
  }
  return Text;
}

TEST_F(VELHtmlStundenplanformateTest, WhatTheSinglePlanFormatsShow) {
  struct TCase {
    UStringView Class;
    const char* Visible;
  };
  // Each plan leaves out the kind it is made for: the class plan shows teacher, room and subject,
  // the room plan class, teacher and subject. The general format in the last line shows nothing.
  const TCase Cases[] = {
      {u"HTMLKlassenEinzelplan", "Lehrer:0 Raum:1 Fach:2 "},
      {u"HTMLLehrerEinzelplan", "Klasse:0 Raum:1 Fach:2 "},
      {u"HTMLRaumEinzelplan", "Klasse:0 Lehrer:1 Fach:2 "},
      {u"HTMLFachEinzelplan", "Klasse:0 Lehrer:1 Raum:2 "},
      {u"HTMLSchuelerEinzelplan", "Lehrer:0 Raum:1 Fach:2 "},
      {u"TVELHtmlPlanExportformat", ""},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(ToUtf8(C.Class));
    const auto Storage = TObjectStorage::Create();
    // The cast is unchecked, so a class name added to the table must belong to a format derived
    // from TVELHtmlPlanExportformat.
    const auto& Format = static_cast<const TVELHtmlPlanExportformat&>(Storage->Make(C.Class));
    EXPECT_EQ(Visible(Format.Termin().Inhalte()), C.Visible);
  }
}

// With "Inhalte" in the file its items replace the initial ones; an item
// missing inside it is a new, invisible one, not the format's initial one.
TEST_F(VELHtmlStundenplanformateTest, CellContentsFromTheFile) {
  const auto Storage = TObjectStorage::Create();
  auto& Format =
      static_cast<TVELHtmlKlassenEinzelplanExportformat&>(Storage->Make(u"HTMLKlassenEinzelplan"));
  TVELHtmlPlanTermininhalte& Contents = Format.Termin().Inhalte();
  // The values differ from the initial ones, so they can only come from the file later: the
  // teacher was visible in row 0, the time hidden in row 0. The class stays hidden and still has
  // to keep its format.
  Contents.Lehrer().SetSichtbar(false);
  Contents.Zeit().SetSichtbar(true);
  Contents.Zeit().SetZeile(3);
  Contents.Klasse().SetFormat(TVELHtmlPlanKlasseninhaltformat::kifLangname);
  const std::string Text = Saved(*Storage);

  const auto Whole = TObjectStorage::Create();
  LoadText(*Whole, Text);
  const auto& Read = static_cast<const TVELHtmlKlassenEinzelplanExportformat&>(*Whole->Object());
  // The teacher is now hidden in row 0 and leaves no text; room and subject keep rows 1 and 2, the
  // time brings its row 3.
  EXPECT_EQ(Visible(Read.Termin().Inhalte()), "Raum:1 Fach:2 Zeit:3 ");
  EXPECT_EQ(Read.Termin().Inhalte().Klasse().Format(),
            TVELHtmlPlanKlasseninhaltformat::kifLangname);

  // Without "Raum" inside "Inhalte".
  pugi::xml_document Document;
  ASSERT_TRUE(Document.load_string(Text.c_str()));
  // The same document is cut further at each stage: first "Raum", then "Inhalte", then the whole
  // "Termin". The order of the stages matters.
  ObjectElement(Document).child("Termin").child("Inhalte").remove_child("Raum");
  const auto Partial = TObjectStorage::Create();
  LoadText(*Partial, DocumentText(Document));
  const auto& Part =
      static_cast<const TVELHtmlKlassenEinzelplanExportformat&>(*Partial->Object());
  // The room comes back hidden and in row 0; had it kept its row, the text would contain "Raum
  // hidden in row 1".
  EXPECT_EQ(Visible(Part.Termin().Inhalte()), "Fach:2 Zeit:3 ");

  // A cell element without "Inhalte" is a new cell, whose contents are all
  // hidden; only without the cell element does the format keep the cell of
  // its initialisation.
  ObjectElement(Document).child("Termin").remove_child("Inhalte");
  const auto NoContents = TObjectStorage::Create();
  LoadText(*NoContents, DocumentText(Document));
  EXPECT_EQ(Visible(static_cast<const TVELHtmlKlassenEinzelplanExportformat&>(*NoContents->Object())
                        .Termin()
                        .Inhalte()),
            "");
  // Now the teacher is visible again and the time hidden, although the saved format had it the
  // other way round: these are the initial values.
  ObjectElement(Document).remove_child("Termin");
  const auto NoCell = TObjectStorage::Create();
  LoadText(*NoCell, DocumentText(Document));
  EXPECT_EQ(Visible(static_cast<const TVELHtmlKlassenEinzelplanExportformat&>(*NoCell->Object())
                        .Termin()
                        .Inhalte()),
            "Lehrer:0 Raum:1 Fach:2 ");
}

TEST_F(VELHtmlStundenplanformateTest, TheDayAxisKeepsItsWeekdays) {
  const auto Storage = TObjectStorage::Create();
  auto& Axis = static_cast<TVELHtmlPlanTagesachse&>(Storage->Make(u"HTMLEinzelplanTagesachse"));
  EXPECT_EQ(Axis.ErsterTag(), TTesselDayOfWeek::Monday);
  EXPECT_EQ(Axis.LetzterTag(), TTesselDayOfWeek::Saturday);
  EXPECT_EQ(Axis.Format(), u"dd");
  EXPECT_TRUE(Axis.Schriftart().Style.Contains(TFontStyle::fsBold));
  const std::string Text = Saved(*Storage);
  // The weekdays stand in the file as numbers, Monday as 1 and Saturday as 6, so files already
  // written depend on this numbering.
  EXPECT_NE(Text.find("<ErsterTag>1</ErsterTag>"), std::string::npos);
  EXPECT_NE(Text.find("<LetzterTag>6</LetzterTag>"), std::string::npos);
  const auto Read = TObjectStorage::Create();
  LoadText(*Read, Text);
  const auto& Back = static_cast<const TVELHtmlPlanTagesachse&>(*Read->Object());
  EXPECT_EQ(Back.ErsterTag(), TTesselDayOfWeek::Monday);
  EXPECT_EQ(Back.LetzterTag(), TTesselDayOfWeek::Saturday);
}

TEST_F(VELHtmlStundenplanformateTest, ElementSettersCopyIntoTheOwnedObjects) {
  const auto Format = TVELHtmlLehrerEinzelplanExportformat::Create(nullptr);
  // The address is kept to show that the setter fills the title the format already has and does
  // not exchange it. References taken earlier stay usable.
  const TVELHtmlPlanTitel* const Owned = &Format->Titel();
  const auto Title = TVELHtmlPlanTitel::Create(nullptr);
  TFont Font = Title->Schriftart();
  Font.Size = 40;
  Title->SetSchriftart(Font);
  Format->SetTitel(*Title);
  EXPECT_EQ(&Format->Titel(), Owned);
  EXPECT_EQ(Format->Titel().Schriftart().Size, 40);
  // The contents are copied but not the identity: the format's title keeps an ID of its own.
  EXPECT_NE(Format->Titel().ID(), Title->ID());

  const auto Supervisions = TVELHtmlPlanAufsichten::Create(nullptr);
  Supervisions->SetSichtbar(true);
  Supervisions->SetFarbe(0x123456);
  Format->SetAufsichten(*Supervisions);
  EXPECT_TRUE(Format->Aufsichten().Sichtbar());
  EXPECT_EQ(Format->Aufsichten().Farbe(), 0x123456);

  // A whole format: its element objects are copied into the existing ones.
  const auto Other = TVELHtmlLehrerEinzelplanExportformat::Create(nullptr);
  const TVELHtmlPlanTermin* const OtherCell = &Other->Termin();
  // Assign works down into the elements: the font size 40 and the visible supervisions set above
  // arrive, while the cell remains the same object.
  Other->Assign(Format.get());
  EXPECT_EQ(&Other->Termin(), OtherCell);
  EXPECT_EQ(Other->Titel().Schriftart().Size, 40);
  EXPECT_TRUE(Other->Aufsichten().Sichtbar());
}

} // namespace
} // namespace velora
