// The status window over a real service host on loopback: start, stop, start
// again, a refused start, a failing log folder, and closing that saves.
#include "gui/GuiTestSupport.h"
#include "host/HostTestSupport.h"

#include "foundation/TesselLogs.h"
#include "gui/TesselQtText.h"
#include "programs/window/VELStatusWindow.h"
#include "server/TesselRemoteClient.h"
#include "server/TesselRemoteUserWorkspace.h"

#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace velora::hosttest {
namespace {

TTesselRemoteReply Login(std::uint16_t APort, UStringView AUser, UStringView APassword) {
  TTesselTCPRemoteClient Client(u"127.0.0.1", APort);
  TTesselRemoteUserWorkspace Profile;
  const TTesselRemoteReply Reply = Client.Login(RemoteProtocolVersion, AUser, APassword, &Profile);
  // Only an accepted login has a session to log off from; the connection is closed either way, and
  // the reply is handed on for the test to judge.
  if (Reply == TTesselRemoteReply::rrOk) {
    Client.Logoff();
  }
  Client.Close();
  return Reply;
}

class StatusWindow : public ::testing::Test {
protected:
  // Qt needs its application object before the first widget, and every test here makes a TMainForm
  // in its body, which runs after SetUp.
  void SetUp() override { TestApplication(); }

  // The status, the buttons' states and whether the daemon listens, as shown.
  void ExpectShows(TMainForm& AForm, bool AStarted, const char* AWhen) {
    // One flag drives all four checks, and the two buttons have to be opposite to each other. The
    // last check asks the daemon itself, so a window that merely claims a state fails.
    EXPECT_EQ(AForm.StatusLabel->text(), ToQString(AStarted ? u"Server wird ausgef\u00FChrt"
                                                             : u"Server wird nicht ausgef\u00FChrt"))
        << AWhen;
    EXPECT_EQ(AForm.StartServerButton->isEnabled(), !AStarted) << AWhen;
    EXPECT_EQ(AForm.StopServerButton->isEnabled(), AStarted) << AWhen;
    EXPECT_EQ(AForm.Host().Daemon().IsActive(), AStarted) << AWhen;
  }

  // Each test gets a new fixture and with it an installation of its own, so a changed
  // configuration or password does not reach the next test.
  THostInstallation Installation;
};

TEST_F(StatusWindow, TheWindowAndItsTexts) {
  TVELServiceHost Host(Installation.Options());
  // Made after the host it refers to, and so destroyed before it.
  TMainForm Form(Host);
  Form.show();
  EXPECT_EQ(Form.windowTitle(), QStringLiteral("velora Server (Debug-Version)"));
  EXPECT_EQ(Form.size(), QSize(418, 222));
  EXPECT_FALSE(Form.IsSizeable());
  EXPECT_EQ(Form.StartServerButton->text(), QStringLiteral("Server starten"));
  EXPECT_EQ(Form.StopServerButton->text(), QStringLiteral("Server stoppen"));
  EXPECT_EQ(Form.CloseButton->text(), QStringLiteral("Beenden"));
  EXPECT_EQ(Form.ProductNameLabel->text(), QStringLiteral("velora Server"));
  EXPECT_TRUE(Form.ProductNameLabel->font().bold());
  EXPECT_TRUE(Form.StatusCaptionLabel->font().bold());
  EXPECT_TRUE(Form.VersionLabel->text().startsWith(QStringLiteral("Version ")));
  // A placeholder still in the label would mean that the version number was never filled into the
  // text.
  EXPECT_FALSE(Form.VersionLabel->text().contains(QStringLiteral("%s")));
  EXPECT_EQ(Form.FormHeaderImage->size(), QSize(48, 48));
  // The server waits for the button.
  ExpectShows(Form, false, "shown");
}

TEST_F(StatusWindow, StartStopAndStartAgain) {
  TVELServiceHost Host(Installation.Options());
  TMainForm Form(Host);
  Form.show();
  // No event loop runs between the click and the checks, so the start has to be complete when
  // click() returns.
  Form.StartServerButton->click();
  ExpectShows(Form, true, "started");
  // Qt returns null here only when every override cursor that was set has been restored.
  EXPECT_FALSE(QGuiApplication::overrideCursor() != nullptr) << "the wait cursor stayed";
  const std::string Password = Installation.AdminPassword();
  EXPECT_EQ(Login(Host.TCPPort(), u"admin", FromUtf8(Password)), TTesselRemoteReply::rrOk);

  Form.StopServerButton->click();
  ExpectShows(Form, false, "stopped");

  Form.StartServerButton->click();
  ExpectShows(Form, true, "started again");
  // The password was read before the stop, so this login also shows that the admin account came
  // through the restart unchanged.
  EXPECT_EQ(Login(Host.TCPPort(), u"admin", FromUtf8(Password)), TTesselRemoteReply::rrOk);
  Form.StopServerButton->click();
}

TEST_F(StatusWindow, ARefusedStartShowsTheHostsMessage) {
  const std::string Missing = Installation.Root() + "/no-such-folder";
  // Written before the host is made, so that the start meets a data folder that does not exist.
  Installation.WriteConfiguration(
      [&](TVELServerConfiguration& C) { C.SetDataFolder(FromUtf8(Missing)); });
  TVELServiceHost Host(Installation.Options());
  TMainForm Form(Host);
  Form.show();
  // Has to be in place before the click, because a message box waits for an answer and the test
  // could not give one while click() is still running.
  TMsgBoxScript Boxes({QMessageBox::Ok});
  Form.StartServerButton->click();
  // An assertion that ends the test, as the lines below index the first box.
  ASSERT_EQ(Boxes.Boxes.size(), 1u);
  EXPECT_EQ(Boxes.Boxes[0].Title, QStringLiteral("Fehler"));
  EXPECT_EQ(Boxes.Boxes[0].Icon, QMessageBox::Critical);
  EXPECT_TRUE(Boxes.Boxes[0].Text.contains(
      ToQString(FromUtf8("Der Datenordner \"" + Missing + "\" existiert nicht."))))
      << Boxes.Boxes[0].Text.toStdString();
  ExpectShows(Form, false, "refused");
  EXPECT_FALSE(QGuiApplication::overrideCursor() != nullptr) << "the wait cursor stayed";
}

TEST_F(StatusWindow, AFailingTextLogNamesItsFile) {
  TVELServiceHost Host(Installation.Options());
  TMainForm Form(Host);
  Form.show();
  // Two answers are ready though one box is expected, so that a box for the CSV log too would show
  // up in the count.
  TMsgBoxScript Boxes({QMessageBox::Ok, QMessageBox::Ok});
  const std::string Folder = Installation.Root() + "/no-logs";
  TTesselTextLog TextLog(FromUtf8(Folder + "/server.log"), 0, false, 0);
  TTesselCSVLog CSVLog(FromUtf8(Folder + "/server.csv"), false, 0);
  // The handler is called directly with both kinds of log. The CSV error comes first, yet the
  // single box expected below names server.log, so only the text log's error may raise one.
  Form.LogFolderErrorHandler(CSVLog, ETesselLogError(u"gone"));
  Form.LogFolderErrorHandler(TextLog, ETesselLogError(u"gone"));
  // The box shows on the window's thread, after the handler returned.
  EXPECT_TRUE(Boxes.Boxes.empty());
  // Runs what the handler left in the event queue; without it the box would not appear in this
  // test.
  QCoreApplication::processEvents();
  ASSERT_EQ(Boxes.Boxes.size(), 1u);
  EXPECT_EQ(Boxes.Boxes[0].Text.trimmed(),
            ToQString(FromUtf8("Log-Ordner \"" + Folder + "/server.log\" existiert nicht!")));
}

TEST_F(StatusWindow, ClosingRunsTheWholeStopAndSavesWhatWasAccepted) {
  struct TCase {
    const char* Name;
    std::function<void(TMainForm&)> Close;
  };
  const TCase Cases[] = {
      {"Beenden", [](TMainForm& AForm) { AForm.CloseButton->click(); }},
      {"the window's close", [](TMainForm& AForm) { AForm.close(); }},
      {"Escape", [](TMainForm& AForm) { AForm.reject(); }},
  };
  int Round = 0;
  for (const TCase& Case : Cases) {
    // Neu1, Neu2 and Neu3: a new password per round, so a login cannot succeed on what an earlier
    // round has saved.
    const UString Password = FromUtf8("Neu" + std::to_string(++Round));
    {
      TVELServiceHost Host(Installation.Options());
      TMainForm Form(Host);
      Form.show();
      Form.StartServerButton->click();
      ASSERT_TRUE(Host.Started()) << Case.Name;
      {
        TTesselRemoteWorkspace& Workspace = Host.Users().Workspace();
        // The lock ends with this inner block. It must be gone before the close, which stops the
        // host and saves this same workspace.
        const TTesselDataWriteLock Lock(Workspace);
        TTesselRemoteWorkspaceUser* const Admin = Workspace.Users().Find(u"admin");
        ASSERT_NE(Admin, nullptr);
        // Changes the workspace in memory only. The test does not save it, so the new password can
        // reach the disk only through the stop that closing sets off.
        Admin->SetPassword(Password);
      }
      Case.Close(Form);
      EXPECT_FALSE(Form.isVisible()) << Case.Name;
      EXPECT_FALSE(Host.Started()) << Case.Name;
      EXPECT_FALSE(Host.Daemon().IsActive()) << Case.Name;
    }
    // The first form and host are gone by now. This second host starts from the same installation,
    // so its login proves what was stored and not what was still in memory.
    TVELServiceHost Again(Installation.Options());
    Again.Start();
    EXPECT_EQ(Login(Again.TCPPort(), u"admin", Password), TTesselRemoteReply::rrOk) << Case.Name;
    Again.Stop();
  }
}

// The window stopped and started as pictures, kept for review
// (scripts/screenshot.sh runs this on a virtual display).
TEST_F(StatusWindow, BothStatesCanBeShownAsPictures) {
  TVELServiceHost Host(Installation.Options());
  TMainForm Form(Host);
  Form.show();
  const std::string Folder = VELORA_TEST_SCREENSHOTS;
  std::filesystem::create_directories(Folder);
  // The order matters: a new window shows the stopped server, and the second pass clicks Start
  // before its picture is taken.
  for (const char* State : {"stopped", "started"}) {
    if (std::string(State) == "started") {
      Form.StartServerButton->click();
    }
    const QImage Shot = Form.grab().toImage();
    ASSERT_FALSE(Shot.isNull());
    const std::string File = Folder + "/status-window-" + State + ".png";
    EXPECT_TRUE(Shot.save(QString::fromStdString(File))) << File;
  }
  // The last pass left the server running.
  Form.StopServerButton->click();
}

} // namespace
} // namespace velora::hosttest
