/*
 * Tests the message box wrapper and its helpers for help, the manual's address and errors. Most
 * tests install a script before Execute(): it records the finished Qt box and names the button to
 * press, so the result comes back without a user or a real dialog. The last tests run real modal
 * boxes and send them keys from timers that are queued beforehand. Help handler, manual URL and
 * main form are shared by the whole process, so tests that set them put them back.
 */
#include "gui/TesselMsgBox.h"

#include "foundation/TesselExceptions.h"
#include "gui/TesselQtText.h"
#include "tests/gui/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

namespace velora {
namespace {

using SB = QMessageBox::StandardButton;

// Creates the application before a box is built. The test without an application object does not
// use this fixture.
class MsgBoxTest : public ::testing::Test {
protected:
  void SetUp() override { TestApplication(); }
};

TEST_F(MsgBoxTest, ANewBoxIsAnErrorBoxWithOK) {
  TTesselMsgBox Box;
  EXPECT_EQ(Box.Buttons(), TTesselMsgBoxBtns::mbbOK);
  EXPECT_EQ(Box.Caption(), u"Fehler");
  EXPECT_EQ(Box.DefaultButton(), 1);
  EXPECT_FALSE(Box.HelpButton());
  EXPECT_EQ(Box.HelpContext(), 0);
  EXPECT_EQ(Box.Icon(), TTesselMsgBoxIcon::mbiError);
  EXPECT_EQ(Box.MsgText().Count(), 0);
  EXPECT_EQ(Box.Parent(), TTesselMsgBoxParent::mbpApplication);

  // The script answers OK by default and stays in force until the end of the scope.
  TMsgBoxScript Script;
  EXPECT_EQ(Box.Execute(), TTesselMsgBoxResult::mbrOK);
  ASSERT_EQ(Script.Boxes.size(), 1u);
  EXPECT_EQ(Script.Boxes[0].Title, QStringLiteral("Fehler"));
  EXPECT_EQ(Script.Boxes[0].Icon, QMessageBox::Critical);
  EXPECT_EQ(Script.Boxes[0].Buttons, QMessageBox::StandardButtons(SB::Ok));
  EXPECT_EQ(Script.Boxes[0].Owner, nullptr);
}

TEST_F(MsgBoxTest, ButtonSetsAndTheirDefaults) {
  // The default button is counted from 1 in the order of the set, and Help counts as the last one
  // when shown: with Yes, No, Cancel and Help, 4 is Help. A number without a button, such as 0, 3
  // for Yes and No, or 5, falls back to the first button.
  const struct {
    TTesselMsgBoxBtns Buttons;
    std::int32_t DefaultButton;
    bool Help;
    QMessageBox::StandardButtons Shown;
    SB Default;
  } Cases[] = {
      {TTesselMsgBoxBtns::mbbOK, 1, false, SB::Ok, SB::Ok},
      {TTesselMsgBoxBtns::mbbOKCancel, 2, false, SB::Ok | SB::Cancel, SB::Cancel},
      {TTesselMsgBoxBtns::mbbYesNo, 2, false, SB::Yes | SB::No, SB::No},
      {TTesselMsgBoxBtns::mbbYesNo, 3, false, SB::Yes | SB::No, SB::Yes},
      {TTesselMsgBoxBtns::mbbYesNoCancel, 3, false, SB::Yes | SB::No | SB::Cancel, SB::Cancel},
      {TTesselMsgBoxBtns::mbbYesNoCancel, 4, true, SB::Yes | SB::No | SB::Cancel | SB::Help,
       SB::Help},
      {TTesselMsgBoxBtns::mbbYesNoCancel, 5, false, SB::Yes | SB::No | SB::Cancel, SB::Yes},
      {TTesselMsgBoxBtns::mbbRetryCancel, 0, false, SB::Retry | SB::Cancel, SB::Retry},
      {TTesselMsgBoxBtns::mbbAbortRetryIgnore, 2, false, SB::Abort | SB::Retry | SB::Ignore,
       SB::Retry},
      {TTesselMsgBoxBtns::mbbAbortRetryIgnore, 3, true,
       SB::Abort | SB::Retry | SB::Ignore | SB::Help, SB::Ignore},
  };
  for (const auto& Case : Cases) {
    TTesselMsgBox Box;
    Box.SetButtons(Case.Buttons);
    Box.SetDefaultButton(Case.DefaultButton);
    Box.SetHelpButton(Case.Help);
    // Only the look of the box matters here, so it is closed without a button and the result is
    // ignored.
    TMsgBoxScript Script({SB::NoButton});
    Box.Execute();
    // Guards the index below: without a recorded box, Boxes[0] would not exist.
    ASSERT_EQ(Script.Boxes.size(), 1u);
    EXPECT_EQ(Script.Boxes[0].Buttons, Case.Shown) << static_cast<int>(Case.Buttons);
    EXPECT_EQ(Script.Boxes[0].Default, Case.Default)
        << static_cast<int>(Case.Buttons) << " default " << Case.DefaultButton;
  }
}

TEST_F(MsgBoxTest, ThePressedButtonGivesTheResult) {
  // Closing without a button counts as Cancel, even for Abort, Retry and Ignore, a set that has no
  // Cancel button.
  const struct {
    TTesselMsgBoxBtns Buttons;
    SB Pressed;
    TTesselMsgBoxResult Result;
  } Cases[] = {
      {TTesselMsgBoxBtns::mbbOK, SB::Ok, TTesselMsgBoxResult::mbrOK},
      {TTesselMsgBoxBtns::mbbOKCancel, SB::Cancel, TTesselMsgBoxResult::mbrCancel},
      {TTesselMsgBoxBtns::mbbYesNo, SB::Yes, TTesselMsgBoxResult::mbrYes},
      {TTesselMsgBoxBtns::mbbYesNo, SB::No, TTesselMsgBoxResult::mbrNo},
      {TTesselMsgBoxBtns::mbbYesNoCancel, SB::NoButton, TTesselMsgBoxResult::mbrCancel},
      {TTesselMsgBoxBtns::mbbRetryCancel, SB::Retry, TTesselMsgBoxResult::mbrRetry},
      {TTesselMsgBoxBtns::mbbAbortRetryIgnore, SB::Abort, TTesselMsgBoxResult::mbrAbort},
      {TTesselMsgBoxBtns::mbbAbortRetryIgnore, SB::Ignore, TTesselMsgBoxResult::mbrIgnore},
      {TTesselMsgBoxBtns::mbbAbortRetryIgnore, SB::NoButton, TTesselMsgBoxResult::mbrCancel},
  };
  for (const auto& Case : Cases) {
    TTesselMsgBox Box;
    Box.SetButtons(Case.Buttons);
    TMsgBoxScript Script({Case.Pressed});
    EXPECT_EQ(Box.Execute(), Case.Result) << static_cast<int>(Case.Pressed);
  }
}

TEST_F(MsgBoxTest, IconsAndCaption) {
  const std::pair<TTesselMsgBoxIcon, QMessageBox::Icon> Cases[] = {
      {TTesselMsgBoxIcon::mbiQuestion, QMessageBox::Question},
      {TTesselMsgBoxIcon::mbiExclamation, QMessageBox::Warning},
      {TTesselMsgBoxIcon::mbiInformation, QMessageBox::Information},
      {TTesselMsgBoxIcon::mbiError, QMessageBox::Critical},
  };
  for (const auto& [Icon, Shown] : Cases) {
    TTesselMsgBox Box;
    Box.SetIcon(Icon);
    Box.SetCaption(u"Dienst");
    // A new script per round starts with an empty record, so at(0) belongs to this icon; at()
    // throws if no box was shown.
    TMsgBoxScript Script;
    Box.Execute();
    EXPECT_EQ(Script.Boxes.at(0).Icon, Shown);
    EXPECT_EQ(Script.Boxes.at(0).Title, QStringLiteral("Dienst"));
  }
}

TEST_F(MsgBoxTest, EveryLineOfTheTextEndsWithALineBreak) {
  TTesselMsgBox Box;
  Box.MsgText().Add(u"Eine Zeile");
  // Holds one answer for two boxes. The second box finds the script used up and is closed without
  // a button, but it is recorded all the same.
  TMsgBoxScript Script;
  Box.Execute();
  EXPECT_EQ(Script.Boxes.at(0).Text, QStringLiteral("Eine Zeile\n"));

  Box.MsgText().Add(u"Port %d von \"%s\"");
  // The arguments are applied to the whole text, in order: %d takes 8100 and %s takes Server. The
  // line without placeholders stays as it is.
  Box.Execute({8100, u"Server"});
  EXPECT_EQ(Script.Boxes.at(1).Text, QStringLiteral("Eine Zeile\nPort 8100 von \"Server\"\n"));
  // A string cannot fill %d. The text is formatted before the box is made, so the record stays at
  // two.
  EXPECT_THROW(Box.Execute({u"kein Port"}), EConvertError);
  EXPECT_EQ(Script.Boxes.size(), 2u) << "nothing shown for a text that cannot be formatted";
}

TEST_F(MsgBoxTest, HelpLeavesTheBoxOpenAndOpensTheHelpAtItsContext) {
  std::vector<std::int32_t> Contexts;
  // The handler refers to the local list, so the old one is kept and put back before the list goes
  // out of scope.
  const TTesselHelpHandler Old =
      SetHelpHandler([&Contexts](std::int32_t AContext) { Contexts.push_back(AContext); });
  TTesselMsgBox Box;
  Box.SetButtons(TTesselMsgBoxBtns::mbbYesNo);
  Box.SetHelpButton(true);
  Box.SetHelpContext(4711);
  {
    // One Execute() asks the script three times: Help calls the handler and asks again, and only
    // No ends the box. That gives three records but two help calls.
    TMsgBoxScript Script({SB::Help, SB::Help, SB::No});
    EXPECT_EQ(Box.Execute(), TTesselMsgBoxResult::mbrNo);
    EXPECT_EQ(Script.Boxes.size(), 3u);
  }
  EXPECT_EQ(Contexts, (std::vector<std::int32_t>{4711, 4711}));
  SetHelpHandler(Old);
}

TEST_F(MsgBoxTest, TheManualsURLComesFromTheSettingOrTheEnvironment) {
  TScopedEnvironment Environment;
  Environment.Set("VELORA_MANUAL_URL", "https://example.org/manual");
  // An empty setting lets the environment variable through, while a filled one takes precedence
  // over it.
  SetManualURL(u"");
  EXPECT_EQ(ManualURL(), u"https://example.org/manual");
  SetManualURL(u"https://example.org/other");
  EXPECT_EQ(ManualURL(), u"https://example.org/other");
  // The setting outlives the test and is therefore cleared again.
  SetManualURL(u"");
}

TEST_F(MsgBoxTest, TheOwnerWindowFollowsParent) {
  QWidget Window;
  // A child inside the window, because the owner of a box has to be the top-level window around it
  // and not the control itself.
  auto* Inner = new QWidget(&Window);
  QWidget Main;
  SetMainForm(&Main);
  TTesselMsgBox Box(Inner);
  const std::pair<TTesselMsgBoxParent, QWidget*> Cases[] = {
      {TTesselMsgBoxParent::mbpApplication, nullptr},
      {TTesselMsgBoxParent::mbpMainWindow, &Main},
      {TTesselMsgBoxParent::mbpOwner, &Window},
  };
  for (const auto& [Parent, Owner] : Cases) {
    Box.SetParent(Parent);
    EXPECT_EQ(Box.OwnerWindow(), Owner) << static_cast<int>(Parent);
    TMsgBoxScript Script;
    Box.Execute();
    EXPECT_EQ(Script.Boxes.at(0).Owner, Owner);
  }
  // Main is a local widget, so the registration has to end before the widget does.
  SetMainForm(nullptr);
  TTesselMsgBox Unowned;
  Unowned.SetParent(TTesselMsgBoxParent::mbpOwner);
  EXPECT_EQ(Unowned.OwnerWindow(), QApplication::activeWindow()) << "no form owns it";
}

TEST_F(MsgBoxTest, ShowErrorBoxShowsTheTextWithOKAndTheErrorIcon) {
  TMsgBoxScript Script;
  // The single text becomes one line of the box and so gains a line break at its end.
  ShowErrorBox(u"Log-Ordner fehlt", TTesselMsgBoxParent::mbpApplication);
  ASSERT_EQ(Script.Boxes.size(), 1u);
  EXPECT_EQ(Script.Boxes[0].Title, QStringLiteral("Fehler"));
  EXPECT_EQ(Script.Boxes[0].Text, QStringLiteral("Log-Ordner fehlt\n"));
  EXPECT_EQ(Script.Boxes[0].Icon, QMessageBox::Critical);
  EXPECT_EQ(Script.Boxes[0].Buttons, QMessageBox::StandardButtons(SB::Ok));
}

TEST(MsgBoxWithoutApplicationTest, ShowErrorBoxWritesToStandardError) {
  // In this style the child process starts the test program anew and runs only this test, so an
  // application object made by earlier tests does not exist there. The exit code is 0 only if
  // there is still none after the call.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A process of its own, which has no application object.
  EXPECT_EXIT(
      {
        ShowErrorBox(u"Log-Ordner \"/x\" existiert nicht!");
        std::exit(QCoreApplication::instance() == nullptr ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "Fehler: Log-Ordner \"/x\" existiert nicht!");
}

// --- Real boxes, answered by keys -------------------------------------------------------

// Sends the key to the box once it is shown.
void PressWhenShown(int AKey) {
  // Queued before Execute() and run by the event loop of the open box, when that box is the active
  // modal widget. sendEvent() delivers at once, so the events may live on the stack.
  QTimer::singleShot(0, [AKey] {
    QWidget* Box = QApplication::activeModalWidget();
    ASSERT_NE(Box, nullptr);
    QKeyEvent Press(QEvent::KeyPress, AKey, Qt::NoModifier);
    QKeyEvent Release(QEvent::KeyRelease, AKey, Qt::NoModifier);
    QApplication::sendEvent(Box, &Press);
    QApplication::sendEvent(Box, &Release);
  });
}

TEST_F(MsgBoxTest, EnterInARealYesNoBoxWithDefaultTwoAnswersNo) {
  TTesselMsgBox Box;
  Box.SetButtons(TTesselMsgBoxBtns::mbbYesNo);
  // The default moves to the second button, No, so Enter shows that the real box uses it.
  Box.SetDefaultButton(2);
  Box.MsgText().Add(u"Dienst neu starten?");
  PressWhenShown(Qt::Key_Return);
  EXPECT_EQ(Box.Execute(), TTesselMsgBoxResult::mbrNo);
}

TEST_F(MsgBoxTest, EscapeInARealYesNoCancelBoxAnswersCancel) {
  TTesselMsgBox Box;
  Box.SetButtons(TTesselMsgBoxBtns::mbbYesNoCancel);
  Box.MsgText().Add(u"Speichern?");
  // The default stays at Yes, so Cancel can only come from the Escape key.
  PressWhenShown(Qt::Key_Escape);
  EXPECT_EQ(Box.Execute(), TTesselMsgBoxResult::mbrCancel);
}

TEST_F(MsgBoxTest, EscapeDoesNothingInARealBoxWithoutCancel) {
  TTesselMsgBox Box;
  Box.SetButtons(TTesselMsgBoxBtns::mbbYesNo);
  // Escape is sent first and Enter 50 milliseconds later. Had Escape ended the box, the result
  // would not be Yes.
  PressWhenShown(Qt::Key_Escape);
  // Still open after Escape: Enter then answers with the default, Yes.
  QTimer::singleShot(50, [] {
    QWidget* Shown = QApplication::activeModalWidget();
    ASSERT_NE(Shown, nullptr);
    QKeyEvent Press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(Shown, &Press);
  });
  EXPECT_EQ(Box.Execute(), TTesselMsgBoxResult::mbrYes);
}

} // namespace
} // namespace velora
