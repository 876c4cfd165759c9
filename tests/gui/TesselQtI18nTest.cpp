/*
 * Checks that translation reaches the right texts of a widget tree and no others. TTestForm
 * supplies controls with German texts; the fixture's Load turns pairs of texts into a dictionary
 * file keyed by hash and hands it to Manager. A walker then gives the manager access to the
 * controls, and the tests compare the texts afterwards. Extraction runs the opposite way, from the
 * form into the manager. The last test works on the process-wide manager, which has to be
 * initialised before use and finalised afterwards.
 */
#include "gui/TesselQtI18n.h"

#include "gui/TesselMsgBox.h"
#include "gui/TesselPanel.h"
#include "gui/TesselQtText.h"
#include "tests/gui/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

#include <cstdio>
#include <fstream>

namespace velora {
namespace {

// A form with a control of every kind the walker knows.
struct TTestForm {
  TTestForm() {
    Form.setWindowTitle(QStringLiteral("Einstellungen"));
    Named = new QLabel(QStringLiteral("Port"), &Form);
    Named->setObjectName(QStringLiteral("LabelPort"));
    Named->setToolTip(QStringLiteral("Hinweis"));
    // "Nur hier" stands on controls that must keep their text. The first test gives it a
    // translation all the same, so these controls stay German because they are passed over and not
    // for want of an entry.
    Unnamed = new QLabel(QStringLiteral("Nur hier"), &Form);
    Internal = new QLabel(QStringLiteral("Nur hier"), &Form);
    // Has a name, but one starting with qt_, the prefix Qt gives its own inner widgets; it does
    // not count as a name of the form's own.
    Internal->setObjectName(QStringLiteral("qt_label"));
    auto* Container = new QWidget(&Form);
    Button = new QPushButton(QStringLiteral("Abbrechen"), Container);
    Button->setObjectName(QStringLiteral("ButtonCancel"));
    Image = new QLabel(&Form);
    Image->setObjectName(QStringLiteral("Image"));
    // The pixmap is what exempts this label: it has a name, and its hint is the same text that
    // gets translated on Named.
    QPixmap Pixmap(4, 4);
    Pixmap.fill(Qt::red);
    Image->setPixmap(Pixmap);
    Image->setToolTip(QStringLiteral("Hinweis"));
    Edit = new QLineEdit(QStringLiteral("Nur hier"), &Form);
    Edit->setObjectName(QStringLiteral("EditPort"));
    Combo = new QComboBox(&Form);
    Combo->setObjectName(QStringLiteral("ComboStart"));
    Combo->addItems({QStringLiteral("Automatisch"), QStringLiteral("Manuell")});
    Tabs = new QTabWidget(&Form);
    Tabs->setObjectName(QStringLiteral("Pages"));
    auto* Page = new QWidget;
    Page->setObjectName(QStringLiteral("PageGeneral"));
    Tabs->addTab(Page, QStringLiteral("Allgemein"));
    Group = new QGroupBox(QStringLiteral("Dienst"), Page);
    Group->setObjectName(QStringLiteral("GroupService"));
    Tree = new QTreeWidget(&Form);
    Tree->setObjectName(QStringLiteral("TreeValues"));
    Tree->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Wert")});
    Notes = new QPlainTextEdit(QStringLiteral("Zeile eins\nZeile zwei"), &Form);
    Notes->setObjectName(QStringLiteral("MemoNotes"));
    Box = new TTesselMsgBox(&Form);
    Box->setObjectName(QStringLiteral("BoxRestart"));
    Box->SetCaption(u"Neustart");
    Box->MsgText().Add(u"Neu starten?");
    Panel = new TTesselPanel(&Form);
    Panel->setObjectName(QStringLiteral("PanelButtons"));
    Panel->SetCaption(u"Dienst");
  }

  // Owns the widgets below directly or through other widgets, so the pointers are valid just as
  // long as the form.
  QWidget Form;
  QLabel* Named;
  QLabel* Unnamed;
  QLabel* Internal;
  QPushButton* Button;
  QLabel* Image;
  QLineEdit* Edit;
  QComboBox* Combo;
  QTabWidget* Tabs;
  QGroupBox* Group;
  QTreeWidget* Tree;
  QPlainTextEdit* Notes;
  TTesselMsgBox* Box;
  TTesselPanel* Panel;
};

class QtI18nTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Has to run before a test builds a TTestForm, since Qt allows no widget without an
    // application object.
    TestApplication();
    FileName = Folders.Path("test.lng");
  }

  // Loads a dictionary of German texts and their translations.
  void Load(const std::vector<std::pair<UString, UString>>& AnEntries) {
    std::ofstream File(FileName, std::ios::binary);
    File << "[Dictionary]\r\n";
    for (const auto& [German, Translation] : AnEntries) {
      char Key[16];
      // The key is the hash of the unescaped German text as eight hex digits, padded with zeros: a
      // hash of 0x1F gives 0000001F. Sixteen characters leave room for the digits and the
      // terminator.
      std::snprintf(Key, sizeof Key, "%08X",
                    static_cast<unsigned>(TTesselI18nManager::GetStringHash(German)));
      // Each entry takes one line, so a translation with line breaks, as the lists have, must be
      // escaped first.
      File << Key << "=" << ToUtf8(TTesselI18nManager::EscapeString(Translation)) << "\r\n";
    }
    File.close();
    Manager.LoadStrings(FromUtf8(FileName));
  }

  TGuiFolders Folders;
  std::string FileName;
  TTesselI18nManager Manager;
};

TEST_F(QtI18nTest, TranslatesTheTextsOfNamedComponents) {
  Load({{u"Einstellungen", u"Settings"},
        {u"Port", u"Port (en)"},
        {u"Hinweis", u"Hint"},
        {u"Abbrechen", u"Cancel"},
        {u"Automatisch\r\nManuell\r\n", u"Automatic\r\nManual\r\n"},
        {u"Allgemein", u"General"},
        {u"Dienst", u"Service"},
        {u"Wert", u"Value"},
        {u"Zeile eins\r\nZeile zwei\r\n", u"Line one\r\nLine two\r\n"},
        {u"Neustart", u"Restart"},
        {u"Neu starten?\r\n", u"Restart now?\r\n"},
        {u"Nur hier", u"Only here"}});
  TTestForm F;
  TTesselQtI18nWalker Walker;
  Manager.TranslateStrings(Walker, Walker.Handle(&F.Form), false);

  EXPECT_EQ(F.Form.windowTitle(), QStringLiteral("Settings"));
  EXPECT_EQ(F.Named->text(), QStringLiteral("Port (en)"));
  EXPECT_EQ(F.Named->toolTip(), QStringLiteral("Hint"));
  EXPECT_EQ(F.Button->text(), QStringLiteral("Cancel")) << "found through an unnamed container";
  EXPECT_EQ(F.Combo->itemText(0), QStringLiteral("Automatic"));
  EXPECT_EQ(F.Combo->itemText(1), QStringLiteral("Manual"));
  EXPECT_EQ(F.Tabs->tabText(0), QStringLiteral("General"));
  EXPECT_EQ(F.Group->title(), QStringLiteral("Service"));
  EXPECT_EQ(F.Tree->headerItem()->text(0), QStringLiteral("Name"));
  EXPECT_EQ(F.Tree->headerItem()->text(1), QStringLiteral("Value"));
  // Lists are looked up as one text with \r\n after every line, the last included; the break at
  // the end adds no empty line to the control.
  EXPECT_EQ(F.Notes->toPlainText(), QStringLiteral("Line one\nLine two"));
  EXPECT_EQ(F.Box->Caption(), u"Restart");
  EXPECT_EQ(F.Box->MsgText().Text(), u"Restart now?\r\n");
  EXPECT_EQ(F.Panel->Caption(), u"Service");

  // Left alone: components without a name of their own, images, and texts
  // whose names are not translatable.
  EXPECT_EQ(F.Unnamed->text(), QStringLiteral("Nur hier"));
  EXPECT_EQ(F.Internal->text(), QStringLiteral("Nur hier"));
  EXPECT_EQ(F.Image->toolTip(), QStringLiteral("Hinweis"));
  EXPECT_EQ(F.Edit->text(), QStringLiteral("Nur hier"));
}

TEST_F(QtI18nTest, AListTranslationWithFewerLinesChangesOnlyThose) {
  Load({{u"Automatisch\r\nManuell\r\n", u"Automatic\r\n"}});
  TTestForm F;
  TTesselQtI18nWalker Walker;
  // The walk may start at a single control instead of a form. One translated line meets two items:
  // item 0 is replaced, item 1 stays.
  Manager.TranslateStrings(Walker, Walker.Handle(F.Combo), false);
  EXPECT_EQ(F.Combo->count(), 2);
  EXPECT_EQ(F.Combo->itemText(0), QStringLiteral("Automatic"));
  EXPECT_EQ(F.Combo->itemText(1), QStringLiteral("Manuell"));
}

TEST_F(QtI18nTest, ExtractionCollectsTheFormsTexts) {
  TTestForm F;
  ExtractAndMergeForms(Manager, std::vector<QObject*>{&F.Form});
  UString Value;
  // No control of the form shows "Fehler", so that text must reach the manager by another way than
  // the widget tree.
  for (const UString& Text :
       {UString(u"Einstellungen"), UString(u"Abbrechen"), UString(u"Automatisch\r\nManuell\r\n"),
        UString(u"Allgemein"), UString(u"Wert"), UString(u"Neu starten?\r\n"),
        UString(u"Fehler")}) {
    EXPECT_TRUE(Manager.TryGetString(TTesselI18nManager::GetStringHash(Text), Value)) << ToUtf8(Text);
    EXPECT_EQ(Value, Text) << "a new text translates to itself";
  }
  EXPECT_FALSE(Manager.TryGetString(TTesselI18nManager::GetStringHash(u"Nur hier"), Value))
      << "the edit's text and the unnamed label are no translatable texts";
}

TEST_F(QtI18nTest, TranslateComponentUsesTheProcessWideManager) {
  TTestForm F;
  TranslateComponent(&F.Form); // without a manager: nothing happens
  EXPECT_EQ(F.Form.windowTitle(), QStringLiteral("Einstellungen"));
  InitializeTesselI18n();
  {
    // The fixture's Load fills its own Manager, so the file is written by hand here. The block
    // ends the stream's life, which closes the file before it is loaded.
    std::ofstream File(FileName, std::ios::binary);
    char Key[16];
    std::snprintf(Key, sizeof Key, "%08X",
                  static_cast<unsigned>(TTesselI18nManager::GetStringHash(u"Einstellungen")));
    File << "[Dictionary]\r\n" << Key << "=Settings\r\n";
  }
  I18nManager()->LoadStrings(FromUtf8(FileName));
  TranslateComponent(&F.Form);
  // May come before the last check because the translated title stays in the widget. It leaves no
  // manager behind for a test that expects none, as this one does at its start.
  FinalizeTesselI18n();
  EXPECT_EQ(F.Form.windowTitle(), QStringLiteral("Settings"));
}

} // namespace
} // namespace velora
