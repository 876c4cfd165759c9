/*
 * Exercises the form class with windows of the real toolkit and a preferences file in a folder of
 * the test's own. The usual path is to build a storage component on the file, attach a form to it,
 * show the form, move it and close it. The file is then read through a separate preferences
 * object, so the assertions see what was written and not what the form or the component remembers.
 * Settings such as the key, the flags and the border style are made before the form is shown,
 * because showing is what restores the placement. The later tests cover linked properties, close
 * and session queries, redraw switching and focus reports.
 */
#include "gui/TesselForm.h"

#include "foundation/TesselExceptions.h"
#include "gui/TesselQtText.h"
#include "tests/gui/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QVBoxLayout>

#include <fstream>
#include <memory>

namespace velora {
namespace {

// A form whose placement lives in an XML file of the test's own.
class FormTest : public ::testing::Test {
protected:
  // The application object has to exist before a test creates its first widget. The folders are a
  // member and so are ready before SetUp runs. Each test gets a fixture of its own and therefore
  // starts without a stored placement.
  void SetUp() override {
    TestApplication();
    FileName = FromUtf8(Folders.Path("placement.pref"));
  }

  // A fresh storage component on the file, active.
  std::unique_ptr<TTesselStorage> NewStorage() {
    // Location and file name are set before the component is activated, so it becomes active on
    // the test's file.
    auto Storage = std::make_unique<TTesselStorage>();
    Storage->SetLocation(TTesselStorageLocation::cslXML);
    Storage->SetCustomXMLFile(FileName);
    Storage->SetActive(true);
    return Storage;
  }

  // The form is given a plain pointer to the storage, so callers declare the storage first and it
  // is destroyed after the form. The size of 300 by 200 is what tests expect back when a stored
  // size must not be applied.
  std::unique_ptr<TTesselForm> NewForm(TTesselStorage& AStorage, UStringView AKey = u"Main") {
    auto Form = std::make_unique<TTesselForm>();
    Form->SetStorage(&AStorage);
    Form->SetStorageKey(AKey);
    Form->SetStorePlacement(true);
    Form->resize(300, 200);
    return Form;
  }

  // Opens the file anew on each call. A missing key and a missing value both give the default, so
  // -1 means that nothing was stored; no test here stores that number.
  std::int32_t Stored(UStringView AName, std::int32_t ADefault = -1) {
    TTesselXMLPreferences Store(FileName);
    return Store.OpenKey(u"Main", false) ? Store.ReadInteger(AName, ADefault) : ADefault;
  }

  TGuiFolders Folders;
  UString FileName;
};

TEST_F(FormTest, ANewFormStoresNothing) {
  TTesselForm Form;
  EXPECT_EQ(Form.Storage(), nullptr);
  EXPECT_EQ(Form.StorageKey(), u"");
  EXPECT_EQ(Form.StorageLinks().Count(), 0);
  EXPECT_FALSE(Form.StorePlacement());
  EXPECT_FALSE(Form.StoreComponents());
  EXPECT_FALSE(Form.QueryEndSession());
  EXPECT_TRUE(Form.CacheQuery());
}

TEST_F(FormTest, ClosingStoresThePlacementAndTheNextFormRestoresIt) {
  auto Storage = NewStorage();
  {
    // The inner scope destroys the first form before the file is read and before the second form
    // is made.
    auto Form = NewForm(*Storage);
    Form->show();
    // Moved after show(), since a placement set earlier could be changed by the restoring that
    // showing triggers.
    Form->setGeometry(40, 50, 320, 240);
    Form->close();
  }
  EXPECT_EQ(Stored(u"FormLeft"), 40);
  EXPECT_EQ(Stored(u"FormTop"), 50);
  // Left plus width, 40 + 320 = 360, and below it top plus height, 50 + 240 = 290. QRect::right()
  // would give 359, so the edges must not be taken from there.
  EXPECT_EQ(Stored(u"FormRight"), 360) << "exclusive";
  EXPECT_EQ(Stored(u"FormBottom"), 290);
  EXPECT_EQ(Stored(u"FormState"), SW_SHOWNORMAL);

  // A second component on the same file makes sure that the values come from the file.
  auto Again = NewStorage();
  auto Form = NewForm(*Again);
  Form->show();
  EXPECT_TRUE(Form->Restored());
  EXPECT_EQ(Form->geometry(), QRect(40, 50, 320, 240));
  // A new position followed by hide and show tells a first showing from a later one: a second
  // restore would bring back 40, 50.
  Form->setGeometry(10, 10, 100, 100);
  Form->hide();
  Form->show();
  EXPECT_EQ(Form->geometry(), QRect(10, 10, 100, 100)) << "restored once only";
  Form->close();
}

TEST_F(FormTest, TheDestructorSavesNothing) {
  auto Storage = NewStorage();
  {
    auto Form = NewForm(*Storage);
    Form->show();
  }
  // The form was shown and destroyed without close(), so the default comes back.
  EXPECT_EQ(Stored(u"FormLeft"), -1);
}

TEST_F(FormTest, AcceptingADialogSavesToo) {
  auto Storage = NewStorage();
  auto Form = NewForm(*Storage);
  Form->show();
  Form->setGeometry(70, 80, 200, 150);
  // The dialog ends through accept() and not through a call of close(); the placement has to be
  // saved on this path as well. The bottom edge is 80 + 150 = 230.
  Form->accept();
  EXPECT_EQ(Stored(u"FormLeft"), 70);
  EXPECT_EQ(Stored(u"FormBottom"), 230);
}

TEST_F(FormTest, NothingIsStoredWithoutKeyPlacementFlagOrActiveStorage) {
  auto Storage = NewStorage();
  // Each case takes away one condition for saving and leaves the others as NewForm set them.
  const std::function<void(TTesselForm&)> Cases[] = {
      [](TTesselForm& F) { F.SetStorageKey(u""); },
      [](TTesselForm& F) { F.SetStorePlacement(false); },
      [](TTesselForm& F) { F.Storage()->SetActive(false); },
      [](TTesselForm& F) { F.SetStorage(nullptr); },
  };
  for (const auto& Change : Cases) {
    // The third case switches off the component that all cases share, so it is switched on again
    // before each form.
    Storage->SetActive(true);
    auto Form = NewForm(*Storage);
    Change(*Form);
    Form->show();
    Form->close();
    EXPECT_EQ(Stored(u"FormLeft"), -1);
  }
}

TEST_F(FormTest, AFixedFormRestoresOnlyItsPosition) {
  {
    TTesselXMLPreferences Store(FileName);
    ASSERT_TRUE(Store.OpenKey(u"Main", true));
    Store.WriteInteger(u"FormLeft", 15);
    Store.WriteInteger(u"FormTop", 25);
    // The stored rectangle measures 1000 by 1000 (1015 - 15 and 1025 - 25), which differs clearly
    // from the form's own 300 by 200.
    Store.WriteInteger(u"FormRight", 1015);
    Store.WriteInteger(u"FormBottom", 1025);
  }
  auto Storage = NewStorage();
  auto Form = NewForm(*Storage);
  // The border style must be known before show(), which decides there whether the stored size
  // applies.
  Form->SetBorderStyle(TFormBorderStyle::bsDialog);
  Form->show();
  EXPECT_EQ(Form->geometry(), QRect(15, 25, 300, 200));
  EXPECT_FALSE(Form->IsSizeable());
  EXPECT_EQ(Form->minimumSize(), Form->maximumSize()) << "the user cannot resize it";

  // Made while the fixed form is still open: closing that one first could replace the stored 1000
  // by 1000 with its own size.
  auto Sizeable = NewForm(*Storage);
  Sizeable->show();
  EXPECT_EQ(Sizeable->geometry(), QRect(15, 25, 1000, 1000));
  Sizeable->close();
  Form->close();
}

TEST_F(FormTest, AStoredRectangleWithoutAreaKeepsTheSize) {
  {
    TTesselXMLPreferences Store(FileName);
    ASSERT_TRUE(Store.OpenKey(u"Main", true));
    Store.WriteInteger(u"FormLeft", 15);
    Store.WriteInteger(u"FormTop", 25);
    // The right edge lies left of the left edge, a width of 10 - 15 = -5, and the bottom edge is
    // the largest 32-bit value. The position is still used, but the size stays at 300 by 200.
    Store.WriteInteger(u"FormRight", 10);
    Store.WriteInteger(u"FormBottom", 2147483647);
  }
  auto Storage = NewStorage();
  auto Form = NewForm(*Storage);
  Form->show();
  EXPECT_EQ(Form->geometry(), QRect(15, 25, 300, 200));
  Form->close();
}

TEST_F(FormTest, AMaximisedFormStoresItsNormalRectangleAndStateThree) {
  auto Storage = NewStorage();
  {
    auto Form = NewForm(*Storage);
    Form->show();
    Form->setGeometry(30, 40, 300, 200);
    Form->showMaximized();
    // Stops here if the window did not become maximised, as the stored values below would then
    // prove nothing.
    ASSERT_EQ(Form->ShowState(), SW_SHOWMAXIMIZED);
    Form->close();
  }
  EXPECT_EQ(Stored(u"FormState"), SW_SHOWMAXIMIZED);
  // The edges are those from before maximising, 30 and 30 + 300 = 330, so the next form has a
  // normal rectangle to return to.
  EXPECT_EQ(Stored(u"FormLeft"), 30);
  EXPECT_EQ(Stored(u"FormRight"), 330);

  auto Again = NewStorage();
  auto Form = NewForm(*Again);
  Form->show();
  EXPECT_EQ(Form->ShowState(), SW_SHOWMAXIMIZED);
  EXPECT_EQ(Form->normalGeometry(), QRect(30, 40, 300, 200));
  Form->close();
}

TEST_F(FormTest, StorageKeyLosesLeadingAndTrailingSeparators) {
  TTesselForm Form;
  // Both kinds of slash are stripped at the ends, while the separator between the two parts stays.
  Form.SetStorageKey(u"/Forms\\Main\\");
  EXPECT_EQ(Form.StorageKey(), u"Forms\\Main");
}

TEST_F(FormTest, AFreedStorageComponentIsNoLongerTheFormsStorage) {
  TTesselForm Form;
  auto* Storage = new TTesselStorage(&Form);
  Form.SetStorage(Storage);
  EXPECT_EQ(Form.Storage(), Storage);
  // The form must notice the deletion and drop its pointer, otherwise Storage() would return a
  // dangling one.
  delete Storage;
  EXPECT_EQ(Form.Storage(), nullptr);
}

TEST_F(FormTest, LinkedPropertiesAreReadAfterConstructionAndSavedOnClose) {
  auto Storage = NewStorage();
  // Declared ahead of the forms because their handlers hold a reference to it.
  std::vector<std::string> Events;
  {
    TTesselForm Form;
    auto* Edit = new QLineEdit(&Form);
    Edit->setText(QStringLiteral("Schule"));
    Form.SetStorage(Storage.get());
    Form.SetStorageKey(u"Main");
    Form.SetStoreComponents(true);
    // Links the Text property to the entry Value in the subkey Edit, which lies below the form's
    // key: the file is read at Main\Edit.
    Form.StorageLinks().Add(Edit).Properties().Add(u"Text", u"Edit", u"Value");
    Form.OnSaveProperties = [&Events](TTesselForm&) { Events.push_back("save"); };
    Form.show();
    Form.close();
  }
  {
    TTesselXMLPreferences Store(FileName);
    ASSERT_TRUE(Store.OpenKey(u"Main\\Edit", false));
    EXPECT_EQ(Store.ReadString(u"Value", u""), u"Schule");
  }
  TTesselForm Form;
  auto* Edit = new QLineEdit(&Form);
  Form.SetStorage(Storage.get());
  Form.SetStorageKey(u"Main");
  Form.SetStoreComponents(true);
  Form.StorageLinks().Add(Edit).Properties().Add(u"Text", u"Edit", u"Value");
  Form.OnLoadProperties = [&Events](TTesselForm&) { Events.push_back("load"); };
  // Called by hand after the links are in place, since a load can only fill controls that are
  // already linked. The show() that follows must not load a second time, hence a single "load" in
  // the events.
  Form.Loaded();
  EXPECT_EQ(Edit->text(), QStringLiteral("Schule"));
  Form.show();
  EXPECT_EQ(Events, (std::vector<std::string>{"save", "load"})) << "loaded once";
  Form.close();
}

TEST_F(FormTest, WithoutAnActiveStorageTheEventsAreNotCalled) {
  bool Called = false;
  // This form has no storage at all, and both handlers set the same flag, so a call of either one
  // fails the test.
  TTesselForm Form;
  Form.OnLoadProperties = [&Called](TTesselForm&) { Called = true; };
  Form.OnSaveProperties = [&Called](TTesselForm&) { Called = true; };
  Form.show();
  Form.close();
  EXPECT_FALSE(Called);
}

TEST_F(FormTest, ErrorsOfAnAutomaticSaveAreShownAndOfADirectOnePassOut) {
  auto Storage = NewStorage();
  auto Form = NewForm(*Storage);
  // Shown while the storage still points to the usable file, so only the saving meets the broken
  // path.
  Form->show();
  // The file's folder gives way to a file, so the file cannot be replaced.
  Storage->SetCustomXMLFile(FromUtf8(Folders.Path("gone/placement.pref")));
  std::filesystem::remove_all(Folders.Path("gone"));
  // The temporary stream closes at the end of the statement, leaving a plain file where the path
  // needs a folder.
  std::ofstream(Folders.Path("gone")) << "x";
  EXPECT_THROW(Form->SavePlacement(), ETesselPreferencesError);
  // Installed only now: the direct call must throw to its caller, while closing must turn the same
  // error into one box and still hide the form.
  TMsgBoxScript Script;
  Form->close();
  ASSERT_EQ(Script.Boxes.size(), 1u);
  EXPECT_EQ(Script.Boxes[0].Title, QStringLiteral("Fehler"));
  EXPECT_FALSE(Form->isVisible());
}

// Answers or throws as told and notes what QueryEndSession() said at that moment. The note is made
// before the throw, so failed queries are counted too.
class TQueryForm : public TTesselForm {
public:
  bool Answer = true;
  bool Throw = false;
  std::vector<bool> SeenQuerying;
  bool CloseQuery() override {
    SeenQuerying.push_back(QueryEndSession());
    if (Throw) {
      throw Exception(u"kaputt");
    }
    return Answer;
  }
};

TEST_F(FormTest, QueryEndSessionIsTrueOnlyWhileTheFormAnswers) {
  TQueryForm Form;
  Form.Answer = false;
  EXPECT_FALSE(Form.HandleQueryEndSession());
  EXPECT_FALSE(Form.QueryEndSession());
  Form.Throw = true;
  // Must be in place before the throwing query, whose error is shown in a box that would otherwise
  // wait for a user.
  TMsgBoxScript Script;
  EXPECT_FALSE(Form.HandleQueryEndSession());
  EXPECT_FALSE(Form.QueryEndSession()) << "also after a failure";
  EXPECT_EQ(Form.SeenQuerying, (std::vector<bool>{true, true}));
  EXPECT_EQ(Script.Boxes.size(), 1u);
}

TEST_F(FormTest, CloseQueryKeepsTheFormOpen) {
  TQueryForm Form;
  Form.Answer = false;
  Form.show();
  EXPECT_FALSE(Form.close());
  EXPECT_TRUE(Form.isVisible());
  // An ordinary close asks the same question, but with the session flag off.
  EXPECT_EQ(Form.SeenQuerying, (std::vector<bool>{false}));
  Form.Answer = true;
  EXPECT_TRUE(Form.close());
}

TEST_F(FormTest, CacheQueryAsksTheHandler) {
  TTesselForm Form;
  // The handler answers through the reference, and its false has to replace the true that a form
  // without a handler gives.
  Form.OnCacheQuery = [](TTesselForm&, bool& CanCache) { CanCache = false; };
  EXPECT_FALSE(Form.CacheQuery());
}

TEST_F(FormTest, RedrawIsSwitchedForTheFormOrOneControlWithoutNesting) {
  TTesselForm Form;
  auto* Edit = new QLineEdit(&Form);
  Form.DisableRedraw(Edit);
  EXPECT_FALSE(Edit->updatesEnabled());
  EXPECT_TRUE(Form.updatesEnabled());
  // Two calls to disable are undone by one call to enable, so the form keeps a switch and not a
  // counter.
  Form.DisableRedraw();
  Form.DisableRedraw();
  EXPECT_FALSE(Form.updatesEnabled());
  Form.EnableRedraw();
  EXPECT_TRUE(Form.updatesEnabled()) << "no nesting";
  Form.EnableRedraw(Edit);
  EXPECT_TRUE(Edit->updatesEnabled());
}

TEST_F(FormTest, ShowTopMostKeepsPlaceAndSize) {
  auto Storage = NewStorage();
  auto Form = NewForm(*Storage);
  Form->show();
  Form->setGeometry(60, 70, 250, 150);
  // Qt hides a window when its flags change, so the form has to be shown again at its old place,
  // and that hiding must not be taken for a close that saves.
  Form->ShowTopMost();
  EXPECT_TRUE(Form->isVisible());
  EXPECT_TRUE(Form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_EQ(Form->geometry(), QRect(60, 70, 250, 150));
  EXPECT_EQ(Stored(u"FormLeft"), -1) << "the flag's change is no closing";
  // With the flag already set, the second call must leave the window visible too.
  Form->ShowTopMost();
  EXPECT_TRUE(Form->isVisible());
  Form->close();
  EXPECT_EQ(Stored(u"FormLeft"), 60);
}

TEST_F(FormTest, FocusChangesInsideTheFormAreReported) {
  TTesselForm Form;
  auto* Layout = new QVBoxLayout(&Form);
  auto* First = new QLineEdit(&Form);
  auto* Second = new QLineEdit(&Form);
  Layout->addWidget(First);
  Layout->addWidget(Second);
  std::vector<QWidget*> Focused;
  Form.OnFocusChanged = [&Focused, &Form](TTesselForm& Sender, QWidget* AControl) {
    EXPECT_EQ(&Sender, &Form);
    Focused.push_back(AControl);
  };
  Form.show();
  QApplication::setActiveWindow(&Form);
  Second->setFocus();
  QApplication::processEvents();
  // Activating the window may report the first field as well, so only the last report is compared.
  ASSERT_FALSE(Focused.empty());
  EXPECT_EQ(Focused.back(), Second);
  Form.close();
}

} // namespace
} // namespace velora
