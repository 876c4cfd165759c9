/*
 * Drives the update assistant's window through whole runs against a loopback server that offers a
 * signed setup. The fixture installs two global hooks: one configures the form when it is created
 * and starts the step script, the other records the files handed to the desktop instead of opening
 * them. A test calls Offer, fills Steps and then calls ExecuteUpdateAssistant, which blocks while
 * a timer on the form plays the steps. Message boxes are answered from a prepared list. Afterwards
 * the test checks the return value, the boxes and the recorded files.
 */
#include "control/TesselFileLaunch.h"
#include "control/UpdateAssist.h"

#include "foundation/TesselBase64.h"
#include "foundation/TesselFileSystem.h"
#include "foundation/TesselStreams.h"
#include "gui/TesselPanel.h"
#include "gui/TesselQtText.h"
#include "support/ScopedEnvironment.h"
#include "tests/control/UpdateTestSupport.h"
#include "tests/gui/GuiTestSupport.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QImage>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

namespace velora {
namespace {

using test::TKeyPair;
using test::TLoopbackServer;
using test::TRoute;
namespace fs = std::filesystem;

// Builds the document with the product's own writer, so server and client agree on the format. The
// string is made from pointer and size, as the stream's memory need not end in a zero.
std::string InfoDocument(const std::string& AVersion, std::int32_t ASize, const std::string& AURL) {
  TTesselUpdateInfo Info;
  Info.SetProductID(u"velora6");
  Info.SetSetupProductVersion(FromUtf8(AVersion));
  Info.SetSetupFileName(u"velora6server.deb");
  Info.SetSetupSize(ASize);
  Info.SetSetupURL(FromUtf8(AURL));
  TMemoryStream Stream;
  Info.SaveToStream(Stream);
  return std::string(reinterpret_cast<const char*>(Stream.Memory()),
                     static_cast<std::size_t>(Stream.GetSize()));
}

// Steps run one after the other inside the assistant's modal run: each waits
// for its condition, then acts. A run that stalls is closed, so no test hangs.
class TModalScript {
public:
  // Ready is polled on each tick until it holds; Act then runs once.
  struct TStep {
    std::function<bool()> Ready;
    std::function<void()> Act;
  };

  // Takes over the steps and starts again from the first, so one script object can serve several
  // runs. The 15 seconds cover the whole script, not each step. The timer belongs to the form and
  // dies with it, but its handler also uses this object, which therefore has to outlive the form.
  void Start(TUpdateAssistForm& AForm, std::vector<TStep> ASteps) {
    FSteps = std::move(ASteps);
    FNext = 0;
    const auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    auto* Timer = new QTimer(&AForm);
    QObject::connect(Timer, &QTimer::timeout, &AForm, [this, &AForm, Timer, Until] {
      // Nothing happens while the form is hidden: no step runs and the time limit isn't checked
      // either.
      if (!AForm.isVisible()) {
        return;
      }
      if (FNext < FSteps.size() && FSteps[FNext].Ready()) {
        // At most one step runs per tick. The index moves on before Act is called, so Finished()
        // is already true while the last step is running.
        FSteps[FNext++].Act();
      } else if (std::chrono::steady_clock::now() > Until) {
        // This is also reached when every step has run but the form is still open at the deadline;
        // the number shown is then the count of steps.
        ADD_FAILURE() << "the script stalled at step " << FNext;
        Timer->stop();
        AForm.reject();
      }
    });
    Timer->start(10);
  }
  bool Finished() const { return FNext == FSteps.size(); }

private:
  std::vector<TStep> FSteps;
  std::size_t FNext = 0;
};

class UpdateAssist : public ::testing::Test {
protected:
  void SetUp() override {
    // The application object has to exist before any widget is created.
    test::Application();
    Env.Set("VELORA_TEMP_DIR", Temp.Path());
    // LaunchSucceeds is read when the hook is called, so a test can still change it after SetUp.
    // The path is recorded before the answer, so a failed launch is listed too.
    TTesselFileLauncher::SetDesktopOpenHook([this](const QUrl& AUrl) {
      HandedOver.push_back(AUrl.toLocalFile().toStdString());
      return LaunchSucceeds;
    });
    // Steps is copied when the form is created, so a test must fill it before it calls
    // ExecuteUpdateAssistant.
    SetUpdateAssistCreateHook([this](TUpdateAssistForm& AForm) {
      AForm.UpdateManager().SetProductVersion(u"6.0.173");
      AForm.UpdateManager().SetPublicKey(Key.PublicKey());
      AForm.UpdateManager().SetUpdateURL(FromUtf8(Server.URL("/info")));
      Created = &AForm;
      Script.Start(AForm, Steps);
    });
  }
  // Both hooks hold a pointer to this fixture and would otherwise outlive it, so they are emptied
  // before it is destroyed.
  void TearDown() override {
    SetUpdateAssistCreateHook({});
    TTesselFileLauncher::SetDesktopOpenHook({});
  }

  // Offers a signed setup as version AVersion; AStallAfter bytes of it are
  // sent before the server stalls.
  void Offer(const std::string& AVersion, std::size_t AStallAfter = std::string::npos) {
    const std::string Setup(200000, 's');
    Server.Route("/info", TRoute{200, InfoDocument(AVersion, static_cast<std::int32_t>(Setup.size()),
                                                   Server.URL("/setup.deb"))});
    Server.Route("/setup.deb", TRoute{200, Setup, AStallAfter});
    // The hash function works on a file, so the setup is written out first. The temporary stream
    // closes at the end of its statement, which puts all bytes on disk before they are hashed.
    const std::string File = Temp.Path() + "/hash";
    std::ofstream(File, std::ios::binary) << Setup;
    const std::string Hash = FileSha256Hex(FromUtf8(File));
    // The signature covers product ID, version and hash together. The ID must match the one
    // InfoDocument writes, or the signed message would differ from the offer.
    Server.Route("/setup.deb.sig",
                 TRoute{200, Base64Encode(Key.Sign(UpdateSignatureMessage(u"velora6", FromUtf8(AVersion), Hash)))});
  }

  // Usable only once the create hook has stored the form.
  QWidget* Page() const { return Created->PageControl->currentWidget(); }
  // Takes a pointer to a member, not a widget, because Steps is built before the form exists.
  // Created is looked up when the step runs.
  TModalScript::TStep OnPage(QWidget* TUpdateAssistForm::*APage, std::function<void()> AnAct) {
    return {[this, APage] { return Page() == Created->*APage; }, std::move(AnAct)};
  }
  // Always ready, so the click comes on the first tick on which the form is visible and the step
  // is next.
  TModalScript::TStep Click(QPushButton* TUpdateAssistForm::*AButton) {
    return {[] { return true; }, [this, AButton] { (Created->*AButton)->click(); }};
  }

  TTempFolder Temp;
  TScopedEnvironment Env;
  TLoopbackServer Server;
  TKeyPair Key;
  TUpdateAssistForm* Created = nullptr;
  std::vector<TModalScript::TStep> Steps;
  TModalScript Script;
  std::vector<std::string> HandedOver;
  bool LaunchSucceeds = true;
};

TEST_F(UpdateAssist, TheWindowItsPagesAndItsButtons) {
  TUpdateAssistForm Form;
  Form.show();
  EXPECT_EQ(Form.windowTitle(), ToQString(u"Velora Update-Assistent"));
  EXPECT_EQ(Form.size(), QSize(500, 363));
  EXPECT_FALSE(Form.IsSizeable());
  EXPECT_EQ(Form.PageControl->currentWidget(), Form.WelcomeTabSheet);
  EXPECT_EQ(Form.BackButton->text(), ToQString(u"< &Zur\u00FCck"));
  EXPECT_EQ(Form.ForewardButton->text(), QStringLiteral("&Weiter >"));
  EXPECT_EQ(Form.StartButton->text(), QStringLiteral("&Starten"));
  EXPECT_EQ(Form.CancelButton->text(), QStringLiteral("Abbrechen"));
  EXPECT_EQ(Form.ProgressLabel->text(), QStringLiteral("Verbindung mit Server aufbauen..."));

  struct TCase {
    QWidget* Page;
    const char16_t* Title;
    bool Forward;
    bool Start;
  };
  // Forward is enabled on the welcome page alone and Start on the ready page alone; Back stays
  // disabled and Cancel enabled on all four.
  const TCase Cases[] = {
      {Form.WelcomeTabSheet, u"Update verf\u00FCgbar", true, false},
      {Form.DownloadTabSheet, u"Update wird geladen", false, false},
      {Form.ReadyTabSheet, u"Update bereit", false, true},
      {Form.ErrorTabSheet, u"Fehler", false, false},
  };
  for (const TCase& Case : Cases) {
    // Switches pages directly, without a download, so the buttons have to follow the page change
    // itself.
    Form.PageControl->setCurrentWidget(Case.Page);
    const std::string Name = Case.Page->objectName().toStdString();
    EXPECT_FALSE(Form.BackButton->isEnabled()) << Name;
    EXPECT_EQ(Form.ForewardButton->isEnabled(), Case.Forward) << Name;
    EXPECT_EQ(Form.StartButton->isEnabled(), Case.Start) << Name;
    EXPECT_TRUE(Form.CancelButton->isEnabled()) << Name;
    auto* Title = Case.Page->findChild<QLabel*>(Case.Page->objectName() + QStringLiteral("Title"));
    ASSERT_NE(Title, nullptr) << Name;
    EXPECT_EQ(Title->text(), ToQString(Case.Title));
    EXPECT_TRUE(Title->font().bold());
    auto* Header = Case.Page->findChild<TTesselPanel*>();
    ASSERT_NE(Header, nullptr) << Name;
    EXPECT_TRUE(Header->Gradient().Enabled());
    EXPECT_EQ(Header->Gradient().ColorBegin(), clBlue);
    EXPECT_EQ(Header->Gradient().ColorEnd(), clNavy);
  }
  // The header shows its gradient: blue at the left, navy at the right.
  Form.PageControl->setCurrentWidget(Form.WelcomeTabSheet);
  const QImage Shot = Form.WelcomeTabSheet->findChild<TTesselPanel*>()->grab().toImage();
  // Samples one pixel in from each side. Blue and navy differ only in the blue channel, so blue
  // must fall from left to right while red and green stay at 0.
  const QColor Left = Shot.pixelColor(1, Shot.height() - 2);
  const QColor Right = Shot.pixelColor(Shot.width() - 2, Shot.height() - 2);
  EXPECT_GT(Left.blue(), Right.blue());
  EXPECT_EQ(Left.red(), 0);
  EXPECT_EQ(Right.green(), 0);
}

TEST_F(UpdateAssist, WithoutANewerSetupOnlyTheMessageShows) {
  // The offered version equals the installed 6.0.173, and an equal version doesn't count as newer.
  Offer("6.0.173");
  TMsgBoxScript Boxes({QMessageBox::Ok});
  bool ShownBeforeBox = false;
  // Replaces the fixture's hook and starts no script, since no window is expected to open. The
  // page signal would reveal an assistant that moved on anyway.
  SetUpdateAssistCreateHook([&](TUpdateAssistForm& AForm) {
    AForm.UpdateManager().SetProductVersion(u"6.0.173");
    AForm.UpdateManager().SetUpdateURL(FromUtf8(Server.URL("/info")));
    QObject::connect(AForm.PageControl, &QStackedWidget::currentChanged, [&] { ShownBeforeBox = true; });
    Created = &AForm;
  });
  EXPECT_FALSE(ExecuteUpdateAssistant());
  ASSERT_EQ(Boxes.Boxes.size(), 1u);
  EXPECT_EQ(Boxes.Boxes[0].Title, QStringLiteral("Velora Server"));
  EXPECT_EQ(Boxes.Boxes[0].Text.trimmed(),
            ToQString(u"Es ist keine aktualisierte Version des Velora Server verf\u00FCgbar."));
  EXPECT_EQ(Boxes.Boxes[0].Icon, QMessageBox::Information);
  EXPECT_EQ(Boxes.Boxes[0].Buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
  EXPECT_FALSE(ShownBeforeBox);
}

TEST_F(UpdateAssist, NoUpdateInformationPassesToTheCaller) {
  // Without the information document the caller gets the exception, and the assistant shows no box
  // of its own.
  Server.Route("/info", TRoute{404, ""});
  TMsgBoxScript Boxes;
  EXPECT_THROW(ExecuteUpdateAssistant(), ETesselUpdateError);
  EXPECT_TRUE(Boxes.Boxes.empty());
}

TEST_F(UpdateAssist, AbbrechenAsksWithNoAsDefaultAndOnlyYesCloses) {
  Offer("6.0.180");
  // The answers are used in order: the first click gets No and must leave the window on its page,
  // the second gets Yes and closes it.
  TMsgBoxScript Boxes({QMessageBox::No, QMessageBox::Yes});
  Steps = {Click(&TUpdateAssistForm::CancelButton),
           {[this] { return Created->isVisible(); },
            [this] {
              EXPECT_EQ(Page(), Created->WelcomeTabSheet) << "No changed the page";
              Created->CancelButton->click();
            }}};
  EXPECT_FALSE(ExecuteUpdateAssistant());
  EXPECT_TRUE(Script.Finished());
  ASSERT_EQ(Boxes.Boxes.size(), 2u);
  EXPECT_EQ(Boxes.Boxes[0].Title, ToQString(u"Best\u00E4tigen"));
  EXPECT_EQ(Boxes.Boxes[0].Text.trimmed(),
            ToQString(u"M\u00F6chten Sie den Asisstenten vorzeitig schlie\u00DFen?"));
  EXPECT_EQ(Boxes.Boxes[0].Icon, QMessageBox::Question);
  EXPECT_EQ(Boxes.Boxes[0].Default, QMessageBox::No);
}

TEST_F(UpdateAssist, ClosingMidDownloadCancelsItAndAnswersFalse) {
  struct TCase {
    const char* Name;
    std::function<void(TUpdateAssistForm&)> Close;
  };
  const TCase Cases[] = {
      {"Abbrechen, Yes", [](TUpdateAssistForm& AForm) { AForm.CancelButton->click(); }},
      {"the window's close", [](TUpdateAssistForm& AForm) { AForm.close(); }},
  };
  for (const TCase& Case : Cases) {
    // The server stops after 1000 of 200000 bytes, so the download can't finish by itself and
    // closing has to cancel it.
    Offer("6.0.180", 1000);
    TMsgBoxScript Boxes({QMessageBox::Yes});
    bool WasDownloading = false;
    Steps = {Click(&TUpdateAssistForm::ForewardButton),
             {[this] { return Created->UpdateManager().IsDownloading() && Created->ProgressBar->value() > 0; },
              [&] {
                WasDownloading = true;
                EXPECT_EQ(Page(), Created->DownloadTabSheet);
                EXPECT_EQ(Created->ProgressLabel->text(), QStringLiteral("Download"));
                EXPECT_EQ(Created->ProgressBar->maximum(), 200000);
                Case.Close(*Created);
                // Checked as soon as the close returns, so the download must have ended by then,
                // not at some later point.
                EXPECT_FALSE(Created->UpdateManager().IsDownloading()) << "closed before the download ended";
              }}};
    const auto Began = std::chrono::steady_clock::now();
    EXPECT_FALSE(ExecuteUpdateAssistant()) << Case.Name;
    EXPECT_TRUE(WasDownloading) << Case.Name;
    EXPECT_LT(std::chrono::steady_clock::now() - Began, std::chrono::seconds(10)) << Case.Name;
    EXPECT_TRUE(HandedOver.empty());
  }
}

TEST_F(UpdateAssist, AFinishedDownloadIsReadyAndStartenHandsItOver) {
  Offer("6.0.180");
  Steps = {Click(&TUpdateAssistForm::ForewardButton),
           OnPage(&TUpdateAssistForm::ReadyTabSheet,
                  [this] {
                    EXPECT_TRUE(Created->StartButton->isEnabled());
                    Created->StartButton->click();
                  })};
  EXPECT_TRUE(ExecuteUpdateAssistant());
  ASSERT_EQ(HandedOver.size(), 1u);
  // The name comes from the setup file name in the information document, not from the URL, which
  // ends in setup.deb.
  EXPECT_EQ(fs::path(HandedOver[0]).filename(), "velora6server.deb");
}

TEST_F(UpdateAssist, AFailedHandOverShowsTheErrorPageAndAnswersFalse) {
  Offer("6.0.180");
  LaunchSucceeds = false;
  TMsgBoxScript Boxes({QMessageBox::Yes});
  QString Shown;
  Steps = {Click(&TUpdateAssistForm::ForewardButton),
           OnPage(&TUpdateAssistForm::ReadyTabSheet, [this] { Created->StartButton->click(); }),
           OnPage(&TUpdateAssistForm::ErrorTabSheet,
                  [&] {
                    Shown = Created->lblErrorMessage->text();
                    EXPECT_FALSE(Created->StartButton->isEnabled());
                    Created->CancelButton->click();
                  })};
  EXPECT_FALSE(ExecuteUpdateAssistant());
  EXPECT_TRUE(Script.Finished());
  // One entry shows that the launch was tried once and that its failure, not the download, led to
  // the error page.
  EXPECT_EQ(HandedOver.size(), 1u);
  EXPECT_FALSE(Shown.isEmpty());
}

TEST_F(UpdateAssist, AFailedDownloadShowsItsMessage) {
  Offer("6.0.180");
  // Must follow Offer, which registers a valid signature on this path. The setup itself still
  // loads, but without a signature it may not be handed over.
  Server.Route("/setup.deb.sig", TRoute{404, ""});
  TMsgBoxScript Boxes({QMessageBox::Yes});
  QString Shown;
  Steps = {Click(&TUpdateAssistForm::ForewardButton),
           OnPage(&TUpdateAssistForm::ErrorTabSheet, [&] {
             Shown = Created->lblErrorMessage->text();
             Created->CancelButton->click();
           })};
  EXPECT_FALSE(ExecuteUpdateAssistant());
  EXPECT_EQ(Shown, ToQString(u"Das Update ist nicht g\u00FCltig signiert und wurde gel\u00F6scht."));
  EXPECT_TRUE(HandedOver.empty());
}

// Every page as a picture, kept for review (scripts/screenshot.sh runs this
// on a virtual display).
TEST_F(UpdateAssist, EveryPageCanBeShownAsAPicture) {
  TUpdateAssistForm Form;
  Form.show();
  // Sample content, so that the error and download pages don't appear empty in their pictures.
  Form.lblErrorMessage->setText(ToQString(u"Download-Fehler: Datei wurde nicht gefunden."));
  Form.ProgressBar->setRange(0, 100);
  Form.ProgressBar->setValue(40);
  const std::string Folder = VELORA_TEST_SCREENSHOTS;
  fs::create_directories(Folder);
  for (QWidget* Page : {Form.WelcomeTabSheet, Form.DownloadTabSheet, Form.ReadyTabSheet, Form.ErrorTabSheet}) {
    Form.PageControl->setCurrentWidget(Page);
    const QImage Shot = Form.grab().toImage();
    // A grabbed picture is measured in device pixels: at a ratio of 2 the 500 by 363 window gives
    // 1000 by 726.
    ASSERT_EQ(Shot.size(), QSize(500, 363) * Shot.devicePixelRatio());
    const std::string File = Folder + "/update-assistant-" + Page->objectName().toStdString() + ".png";
    EXPECT_TRUE(Shot.save(QString::fromStdString(File))) << File;
  }
}

} // namespace
} // namespace velora
