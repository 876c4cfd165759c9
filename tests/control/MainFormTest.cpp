// The settings form over the fake service manager and settings files of its
// own: what it shows, what OK saves and when, the restart question, the
// refused entries and the failures it survives.
#include "control/MainForm.h"

#include "control/HelperSave.h"
#include "control/TesselFolderBrowser.h"
#include "foundation/TesselI18n.h"

#include "gui/GuiTestSupport.h"
#include "gui/TesselQtText.h"
#include "platform/ServiceControlFake.h"
#include "platform/VersionData.h"
#include "platform/Win32Errors.h"
#include "server/VELServerConfiguration.h"
#include "support/ScopedEnvironment.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace velora {
namespace {

namespace p = platform;
using Op = p::TFakeServiceControl::TOperation;
using Btn = QMessageBox::StandardButton;

// The key of the service in the fake. It is also part of the recorded calls the tests look for,
// such as "Stop veloraServerService".
constexpr const char* Name = "veloraServerService";

// A missing file reads as an empty text, so a search in it fails the test's check instead of
// throwing.
std::string ReadText(const std::string& AFileName) {
  std::ifstream In(AFileName, std::ios::binary);
  std::ostringstream Text;
  Text << In.rdbuf();
  return Text.str();
}

// Compares the whole recorded call, arguments included: "ChangeStartType veloraServerService 2"
// does not match a change to 3.
bool Called(const p::TFakeServiceControl& AFake, const std::string& ACall) {
  const std::vector<std::string> Calls = AFake.Calls();
  return std::find(Calls.begin(), Calls.end(), ACall) != Calls.end();
}

// Looks at the beginning of each call only, which suits checks that an operation never happened
// whatever its arguments. rfind with position 0 tests the prefix without searching the rest of the
// string.
bool CalledAny(const p::TFakeServiceControl& AFake, const std::string& APrefix) {
  for (const std::string& Call : AFake.Calls()) {
    if (Call.rfind(APrefix, 0) == 0) {
      return true;
    }
  }
  return false;
}

// Gives each test its own settings paths and its own fake service manager. A test adds a service,
// writes a message box script, calls Open and then works on the form's controls directly. Results
// are read from the files, the fake's recorded calls and the script's boxes.
class MainFormTest : public ::testing::Test {
protected:
  void SetUp() override {
    TestApplication();
    // Neither file exists at this point, nor does its folder. The first load therefore finds
    // nothing to read, and a test can tell from the mere existence of a file whether OK has saved
    // it.
    Paths.ServerConfigurationFile = FromUtf8(ConfigurationFile());
    Paths.ServerOptionsFile = FromUtf8(OptionsFile());
    Paths.ServerWorkspaceFolder = u"/srv/velora/data";
    Paths.ServerProductLanguage = u"DE";
    Fake = std::make_shared<p::TFakeServiceControl>();
  }
  void TearDown() override {
    // Null when a test ends before Open or never calls it.
    if (Form) {
      Form->hide();
    }
    // Destroyed here, while the settings and the fake handed to the form still exist.
    Form.reset();
  }

  std::string ConfigurationFile() const { return Folder.Path() + "/common/veloraServer.cfg"; }
  std::string OptionsFile() const { return Folder.Path() + "/user/veloraServer.opt"; }

  // Everything but the start type comes from the fake's default configuration. The type defaults
  // to manual, so tests that pass none expect "ChangeStartType" with 3 after OK.
  void AddService(std::uint32_t AState, std::uint32_t AStartType = p::SERVICE_DEMAND_START) {
    p::TServiceConfig Config = p::TFakeServiceControl::DefaultConfig();
    Config.StartType = AStartType;
    Fake->AddService(Name, Config, AState);
  }

  // Loads the settings from the files as the program's start does, then
  // makes and shows the form (boxes answered by the script).
  void Open(TMsgBoxScript& AScript, UString AVersion = u"6.0.173") {
    (void)AScript;
    // Both are read anew on each call, so a second Open in the same test shows what the previous
    // form has written.
    Configuration = LoadServerConfiguration(Paths);
    Options = LoadServerOptions(Paths);
    TMainFormContext Context;
    Context.Configuration = Configuration.get();
    Context.Options = Options.get();
    Context.ServerProductVersion = std::move(AVersion);
    // The fixture keeps its share of the fake, which lets a test inspect or change the service
    // behind the open form.
    Context.ServiceControl = Fake;
    // These two stay empty and the flag below stays false unless a derived fixture sets them
    // before Open.
    Context.HelperProgram = HelperProgram;
    Context.ElevationProgram = ElevationProgram;
    Context.AlwaysUseHelper = AlwaysUseHelper;
    Form = std::make_unique<TMainForm>(std::move(Context));
    Form->show();
    // Drops the calls made while the form was built and shown. Whatever is recorded from here on
    // was caused by the test's own actions, which the checks for an empty list rely on.
    Fake->ClearCalls();
  }

  void SetCustomPort(int APort) {
    Form->CustomLocalPortRadioButton->setChecked(true);
    Form->CustomLocalPortEdit->setValue(APort);
  }

  // Closing only hides the form. The object stays alive, so a test may still read its controls
  // afterwards.
  bool Closed() const { return !Form->isVisible(); }

  TTempFolder Folder;
  TVELInstallationPaths Paths;
  std::shared_ptr<p::TFakeServiceControl> Fake;
  TTesselDataPtr<TVELServerConfiguration> Configuration;
  TTesselDataPtr<TVELServerOptions> Options;
  // Declared after the settings it points to, so it would also be destroyed before them without
  // TearDown.
  std::unique_ptr<TMainForm> Form;
  UString HelperProgram;
  UString ElevationProgram;
  bool AlwaysUseHelper = false;
};

// --- What the form shows ---------------------------------------------------------------------

TEST_F(MainFormTest, ShowsTheTabsInOrderAndFillsTheControlsFromTheSettings) {
  AddService(p::SERVICE_STOPPED);
  TMsgBoxScript Script;
  Open(Script);
  ASSERT_TRUE(Script.Boxes.empty());
  const char* Tabs[] = {"Dienst",   "Arbeitsbereich", "Backups", "Placard",
                        "Netzwerk", "Sprache",        "Hailer",  "Hilfe"};
  ASSERT_EQ(Form->PageControl->count(), 8);
  for (int I = 0; I < 8; ++I) {
    EXPECT_EQ(Form->PageControl->tabText(I).toStdString(), Tabs[I]);
  }
  EXPECT_EQ(Form->PageControl->currentWidget(), Form->ServiceTabSheet);
  EXPECT_EQ(Form->size(), QSize(542, 489));
  EXPECT_EQ(Form->windowTitle(), QStringLiteral("Velora Server"));
  EXPECT_EQ(Form->CustomLocalPortLabel->text(), QStringLiteral("Benutzerdefinerte Port-Nummer"));
  // The number is not part of the fixed text: the pattern "Standard-Port %d benutzen" is filled
  // with 8100, as the translation tests below show.
  EXPECT_EQ(Form->DefaultLocalPortRadioButton->text(),
            QStringLiteral("Standard-Port 8100 benutzen"));

  EXPECT_EQ(Form->LanguageComboBox->currentText(), QStringLiteral("Deutsch"));
  // With no file to load, the folder is the workspace folder that SetUp put into Paths, and the
  // user file's path is built on it.
  EXPECT_EQ(Form->DataFolderEdit->text(), QStringLiteral("/srv/velora/data"));
  EXPECT_EQ(Form->UserFileName->text(), QStringLiteral("/srv/velora/data/velora.users"));
  EXPECT_TRUE(Form->SaveBackupCheckBox->isChecked());
  EXPECT_EQ(Form->RemoveBackupAfterEdit->value(), 30);
  EXPECT_EQ(Form->MessageCSSEdit->text(),
            ToQString(TVELServerConfiguration::DefaultMessageCSSFile()));
  // "0.0.0.0": every adapter, the address empty and disabled.
  EXPECT_TRUE(Form->DefaultLocalHostRadioButton->isChecked());
  EXPECT_TRUE(Form->CustomLocalHostEdit->text().isEmpty());
  EXPECT_FALSE(Form->CustomLocalHostEdit->isEnabled());
  EXPECT_TRUE(Form->DefaultLocalPortRadioButton->isChecked());
  EXPECT_FALSE(Form->CustomLocalPortEdit->isEnabled());

  // The label shows a readable name, not the key held in Name.
  EXPECT_EQ(Form->ServiceNameLabel->text(), QStringLiteral("Velora Server Service"));
  EXPECT_EQ(Form->ServiceStartTypeComboBox->currentText(), QStringLiteral("Manuell"));
  EXPECT_EQ(Form->ServiceStatusLabel->text(), QString::fromUtf8("Dienst wird nicht ausgeführt"));
  EXPECT_EQ(Form->VersionLabel->text(), QStringLiteral("Version 6.0.173"));
}

TEST_F(MainFormTest, AllEightTabsAreInViewAtTheFormsWidth) {
  AddService(p::SERVICE_STOPPED);
  TImagesModule Images;
  TMsgBoxScript Script;
  Open(Script);
  const QTabBar* Bar = Form->PageControl->tabBar();
  EXPECT_FALSE(Form->PageControl->usesScrollButtons());
  for (int I = 0; I < Form->PageControl->count(); ++I) {
    const QRect Tab = Bar->tabRect(I);
    EXPECT_GE(Tab.left(), 0) << I;
    // The tab's rectangle is in the bar's coordinates and has to be mapped to the form. The right
    // edge of a QRect is its last pixel, so in a form 542 wide the largest allowed value is 541.
    EXPECT_LE(Bar->mapTo(Form.get(), Tab.topRight()).x(), Form->width() - 1) << I;
  }
  // In the font the form is laid out for, no caption needs shortening.
  if (QFontInfo(Bar->font()).family() == QStringLiteral("Tahoma")) {
    // QFontInfo tells which font is really in use. Where another one replaces Tahoma the texts
    // have other widths, and this check is left out.
    EXPECT_LE(Bar->sizeHint().width(), Bar->width());
  }
}

TEST_F(MainFormTest, AnEmptyInstalledVersionShowsTheBuildsVersion) {
  AddService(p::SERVICE_STOPPED);
  TMsgBoxScript Script;
  // An empty string replaces the default argument of Open. The label then shows four parts taken
  // from the program's version data instead of the three in "6.0.173".
  Open(Script, u"");
  const p::TVersionData& Data = p::ProgramVersionData();
  const QString Build = QStringLiteral("Version %1.%2.%3.%4")
                            .arg(Data.ProductVersion[0])
                            .arg(Data.ProductVersion[1])
                            .arg(Data.ProductVersion[2])
                            .arg(Data.ProductVersion[3]);
  EXPECT_EQ(Form->VersionLabel->text(), Build);
}

TEST_F(MainFormTest, StartTypeAndStateDecideTheComboBoxAndTheServiceButtons) {
  // The rows keep apart two reasons for a greyed button. One is the state: a pending start enables
  // neither button. The other is the start type: the disabled, boot and system rows enable
  // neither, even with the service running. Only the unknown type 99 disables the combo box as
  // well.
  const struct {
    std::uint32_t StartType;
    std::uint32_t State;
    int Index; // -1: "Unbekannt"
    bool ComboEnabled, StartEnabled, StopEnabled;
  } Cases[] = {
      {p::SERVICE_AUTO_START, p::SERVICE_RUNNING, 0, true, false, true},
      {p::SERVICE_DEMAND_START, p::SERVICE_STOPPED, 1, true, true, false},
      {p::SERVICE_DEMAND_START, p::SERVICE_START_PENDING, 1, true, false, false},
      {p::SERVICE_DISABLED, p::SERVICE_STOPPED, 2, true, false, false},
      {p::SERVICE_BOOT_START, p::SERVICE_STOPPED, -1, true, false, false},
      {p::SERVICE_SYSTEM_START, p::SERVICE_RUNNING, -1, true, false, false},
      {99, p::SERVICE_STOPPED, -1, false, false, false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.StartType << "/" << C.State);
    // Each row needs a fresh fake, because the one before already holds a service of this name.
    Fake = std::make_shared<p::TFakeServiceControl>();
    AddService(C.State, C.StartType);
    TMsgBoxScript Script;
    Open(Script);
    EXPECT_EQ(Form->ServiceStartTypeComboBox->currentIndex(), C.Index);
    // Index -1 means that no entry is selected, so the text can only come from the placeholder.
    if (C.Index < 0) {
      EXPECT_EQ(Form->ServiceStartTypeComboBox->placeholderText(), QStringLiteral("Unbekannt"));
    }
    EXPECT_EQ(Form->ServiceStartTypeComboBox->isEnabled(), C.ComboEnabled);
    EXPECT_EQ(Form->StartServiceButton->isEnabled(), C.StartEnabled);
    EXPECT_EQ(Form->StopServiceButton->isEnabled(), C.StopEnabled);
    Form->hide();
  }
}

TEST_F(MainFormTest, OkIsEnabledExactlyWhileTheDataFolderIsNotEmpty) {
  AddService(p::SERVICE_STOPPED);
  TMsgBoxScript Script;
  Open(Script);
  // No click follows: the button has to react to the change of the text itself.
  Form->DataFolderEdit->clear();
  EXPECT_FALSE(Form->OkButton->isEnabled());
  // Any text enables the button. Whether the path is acceptable is decided only when OK is
  // clicked, as the refused entries below show.
  Form->DataFolderEdit->setText(QStringLiteral("/x"));
  EXPECT_TRUE(Form->OkButton->isEnabled());
}

TEST_F(MainFormTest, TheRadioButtonsEnableTheirEdits) {
  AddService(p::SERVICE_STOPPED);
  TMsgBoxScript Script;
  Open(Script);
  Form->CustomLocalHostRadioButton->setChecked(true);
  EXPECT_TRUE(Form->CustomLocalHostEdit->isEnabled());
  EXPECT_TRUE(Form->CustomLocalHostLabel->isEnabled());
  Form->CustomLocalPortRadioButton->setChecked(true);
  EXPECT_TRUE(Form->CustomLocalPortEdit->isEnabled());
  // The two buttons exclude each other, so choosing the default also takes back the custom choice.
  // This covers the way back, in which edit and label are disabled again.
  Form->DefaultLocalPortRadioButton->setChecked(true);
  EXPECT_FALSE(Form->CustomLocalPortEdit->isEnabled());
  EXPECT_FALSE(Form->CustomLocalPortLabel->isEnabled());
}

// --- OK: what is saved and when ----------------------------------------------------------------

TEST_F(MainFormTest, OkWithOnlyTheLanguageChangedWritesTheOptionsAndTheStartTypeOnly) {
  AddService(p::SERVICE_RUNNING);
  TMsgBoxScript Script;
  Open(Script);
  Form->LanguageComboBox->setCurrentIndex(1);
  // Entry 0 is the automatic start, which reaches the service manager as start type 2.
  Form->ServiceStartTypeComboBox->setCurrentIndex(0);
  Form->OkButtonClick();
  // Language and start type are not part of the server's configuration, so no restart question
  // appears although the service is running.
  EXPECT_TRUE(Script.Boxes.empty());
  EXPECT_NE(ReadText(OptionsFile()).find("<Language>EN</Language>"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(ConfigurationFile()));
  EXPECT_TRUE(Called(*Fake, std::string("ChangeStartType ") + Name + " 2"));
  EXPECT_FALSE(CalledAny(*Fake, "Stop"));
  EXPECT_TRUE(Closed());
}

TEST_F(MainFormTest, AChangeWhileTheServiceRunsAnsweredNoSavesOnlyTheOptionsAndAsksAgain) {
  AddService(p::SERVICE_RUNNING);
  // One answer for each click on OK. The second is needed because the refused change is still
  // pending.
  TMsgBoxScript Script({Btn::No, Btn::No});
  Open(Script);
  SetCustomPort(9000);
  Form->OkButtonClick();
  ASSERT_EQ(Script.Boxes.size(), 1U);
  EXPECT_EQ(Script.Boxes[0].Default, Btn::No);
  EXPECT_EQ(Script.Boxes[0].Title, QStringLiteral("Velora Server"));
  EXPECT_TRUE(Script.Boxes[0].Text.contains(QStringLiteral("jetzt neu starten?")));
  // The options are saved whatever the answer is; only the configuration depends on the restart.
  // It keeps its modified mark, and that is why the next OK asks again.
  EXPECT_TRUE(std::filesystem::exists(OptionsFile()));
  EXPECT_FALSE(std::filesystem::exists(ConfigurationFile()));
  EXPECT_TRUE(Configuration->Modified());
  EXPECT_FALSE(Closed());
  Form->OkButtonClick();
  EXPECT_EQ(Script.Boxes.size(), 2U);
  EXPECT_FALSE(CalledAny(*Fake, "Stop"));
}

TEST_F(MainFormTest, YesWithDisabledChosenStopsSavesDisablesAndDoesNotStartAgain) {
  AddService(p::SERVICE_RUNNING);
  TMsgBoxScript Script({Btn::Yes});
  Open(Script);
  SetCustomPort(9000);
  // Entry 2 is the disabled start, recorded as start type 4 below. A service that has just been
  // disabled must not be started again, so the usual restart ends after the stop.
  Form->ServiceStartTypeComboBox->setCurrentIndex(2);
  Form->OkButtonClick();
  EXPECT_TRUE(Called(*Fake, std::string("Stop ") + Name));
  EXPECT_TRUE(Called(*Fake, std::string("ChangeStartType ") + Name + " 4"));
  // The blank ends the operation's name, so an operation whose name merely begins with "Start"
  // would not match.
  EXPECT_FALSE(CalledAny(*Fake, "Start "));
  EXPECT_NE(ReadText(ConfigurationFile()).find("<LocalPort>9000</LocalPort>"), std::string::npos);
  EXPECT_TRUE(Closed());
}

TEST_F(MainFormTest, YesWithManualRestartsTheService) {
  AddService(p::SERVICE_RUNNING);
  TMsgBoxScript Script({Btn::Yes});
  Open(Script);
  // Any changed configuration value asks for the restart, not just the port. The start type stays
  // manual, so the service may be started again.
  Form->SaveBackupCheckBox->setChecked(false);
  Form->OkButtonClick();
  // Both searches run over this one vector, so comparing the two iterators compares the order of
  // the calls.
  const std::vector<std::string> Calls = Fake->Calls();
  const auto Stop = std::find(Calls.begin(), Calls.end(), std::string("Stop ") + Name);
  const auto Start = std::find(Calls.begin(), Calls.end(), std::string("Start ") + Name);
  ASSERT_NE(Stop, Calls.end());
  ASSERT_NE(Start, Calls.end());
  EXPECT_LT(Stop, Start);
  // The recorded calls show only that a start was asked for; this shows that the service ended up
  // running.
  EXPECT_EQ(Fake->Service(Name).Status.CurrentState, p::SERVICE_RUNNING);
  EXPECT_TRUE(Closed());
}

TEST_F(MainFormTest, AChangeWhileTheServiceIsStoppedIsSavedAtOnce) {
  AddService(p::SERVICE_STOPPED);
  TMsgBoxScript Script;
  Open(Script);
  Form->HFMFileNameEdit->setText(QStringLiteral("/srv/velora/velora.hfm"));
  Form->OkButtonClick();
  EXPECT_TRUE(Script.Boxes.empty());
  EXPECT_NE(ReadText(ConfigurationFile()).find("/srv/velora/velora.hfm"), std::string::npos);
  // OK writes the start type even if the user has not touched it. 3 is the manual type that
  // AddService has set.
  EXPECT_TRUE(Called(*Fake, std::string("ChangeStartType ") + Name + " 3"));
  EXPECT_TRUE(Closed());
}

// Each round opens the form on the files the round before has saved. 8101 comes back as a custom
// port. 8100 is then entered with the custom button still selected, yet the third form shows the
// default button: the choice follows from the stored number and is not stored itself.
TEST_F(MainFormTest, TheDefaultPortEnteredAsCustomShowsTheDefaultChoiceNextTime) {
  AddService(p::SERVICE_STOPPED);
  {
    TMsgBoxScript Script;
    Open(Script);
    SetCustomPort(8101);
    Form->OkButtonClick();
    // Fatal on purpose: if the form is still open nothing was saved, and the next round would
    // check the wrong state.
    ASSERT_TRUE(Closed());
  }
  {
    TMsgBoxScript Script;
    Open(Script);
    EXPECT_TRUE(Form->CustomLocalPortRadioButton->isChecked());
    EXPECT_EQ(Form->CustomLocalPortEdit->value(), 8101);
    Form->CustomLocalPortEdit->setValue(8100);
    Form->OkButtonClick();
    ASSERT_TRUE(Closed());
  }
  TMsgBoxScript Script;
  Open(Script);
  EXPECT_EQ(Configuration->LocalPort(), 8100);
  EXPECT_TRUE(Form->DefaultLocalPortRadioButton->isChecked());
}

TEST_F(MainFormTest, CancelSavesNothing) {
  AddService(p::SERVICE_STOPPED);
  TMsgBoxScript Script;
  Open(Script);
  // One change for each file, so that the two checks below cover the options and the configuration
  // separately.
  Form->LanguageComboBox->setCurrentIndex(2);
  SetCustomPort(9000);
  Form->CancelButtonClick();
  EXPECT_TRUE(Closed());
  EXPECT_FALSE(std::filesystem::exists(OptionsFile()));
  EXPECT_FALSE(std::filesystem::exists(ConfigurationFile()));
}

// --- OK refuses entries before anything is saved ------------------------------------------------

TEST_F(MainFormTest, RefusedEntriesSaveNothing) {
  // Each row makes one bad entry on an otherwise valid form and names the exact message. The
  // address rows cover an empty text, too few parts, a part one above the limit of 255 and a name
  // instead of numbers. A folder has to be an absolute path here, so a path with a drive letter is
  // refused like a relative one.
  const struct {
    const char* What;
    std::function<void(TMainForm&)> Enter;
    const char* Text;
  } Cases[] = {
      {"empty address", [](TMainForm& F) { F.CustomLocalHostRadioButton->setChecked(true); },
       "Die IP-Adresse \"\" ist ung\u00FCltig."},
      {"short address",
       [](TMainForm& F) {
         F.CustomLocalHostRadioButton->setChecked(true);
         F.CustomLocalHostEdit->setText(QStringLiteral("10.1"));
       },
       "Die IP-Adresse \"10.1\" ist ung\u00FCltig."},
      {"part above 255",
       [](TMainForm& F) {
         F.CustomLocalHostRadioButton->setChecked(true);
         F.CustomLocalHostEdit->setText(QStringLiteral("192.168.0.256"));
       },
       "Die IP-Adresse \"192.168.0.256\" ist ung\u00FCltig."},
      {"host name",
       [](TMainForm& F) {
         F.CustomLocalHostRadioButton->setChecked(true);
         F.CustomLocalHostEdit->setText(QStringLiteral("localhost"));
       },
       "Die IP-Adresse \"localhost\" ist ung\u00FCltig."},
      {"port 0",
       [](TMainForm& F) {
         F.CustomLocalPortRadioButton->setChecked(true);
         // A spin box limits setValue to its range, so the row works only while that range
         // includes 0. With a minimum of 1 the entry would turn into a valid port and no box would
         // appear.
         F.CustomLocalPortEdit->setValue(0);
       },
       "Die Port-Nummer 0 ist ung\u00FCltig. Erlaubt sind 1 bis 65535."},
      {"relative folder", [](TMainForm& F) { F.DataFolderEdit->setText(QStringLiteral("data")); },
       "Der Datenordner \"data\" ist kein absoluter Pfad."},
      {"Windows folder",
       [](TMainForm& F) { F.DataFolderEdit->setText(QStringLiteral("C:\\Velora\\data")); },
       "Der Datenordner \"C:\\Velora\\data\" ist kein absoluter Pfad."},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    Fake = std::make_shared<p::TFakeServiceControl>();
    AddService(p::SERVICE_STOPPED);
    TMsgBoxScript Script;
    Open(Script);
    // A valid change goes along with each bad entry. If OK wrote the options before checking the
    // other tabs, their file would exist afterwards.
    Form->LanguageComboBox->setCurrentIndex(1);
    C.Enter(*Form);
    Form->OkButtonClick();
    ASSERT_EQ(Script.Boxes.size(), 1U);
    // The expected texts are narrow strings with umlauts, hence the conversion from UTF-8. trimmed
    // ignores white space around the message.
    EXPECT_EQ(Script.Boxes[0].Text.trimmed(), QString::fromUtf8(C.Text));
    EXPECT_FALSE(Closed());
    EXPECT_FALSE(std::filesystem::exists(OptionsFile()));
    EXPECT_FALSE(std::filesystem::exists(ConfigurationFile()));
    // The list was emptied at the end of Open, so the refusal comes before any recorded call to
    // the service manager.
    EXPECT_TRUE(Fake->Calls().empty());
    Form->hide();
  }
}

TEST_F(MainFormTest, AValidCustomAddressIsStored) {
  AddService(p::SERVICE_STOPPED);
  TMsgBoxScript Script;
  Open(Script);
  Form->CustomLocalHostRadioButton->setChecked(true);
  Form->CustomLocalHostEdit->setText(QStringLiteral("192.168.10.2"));
  Form->OkButtonClick();
  EXPECT_TRUE(Closed());
  // Loaded from the file again, since the object held by the fixture would show the address even
  // if the save had failed.
  EXPECT_EQ(LoadServerConfiguration(Paths)->LocalHost(), u"192.168.10.2");
}

TEST_F(MainFormTest, ZeroBackupDaysAreSavedOnlyWhenConfirmed) {
  // No has to come first. Once Yes has saved the configuration its file exists, and the check that
  // nothing was written could no longer hold.
  for (const Btn Answer : {Btn::No, Btn::Yes}) {
    SCOPED_TRACE(Answer == Btn::Yes ? "Yes" : "No");
    Fake = std::make_shared<p::TFakeServiceControl>();
    AddService(p::SERVICE_STOPPED);
    TMsgBoxScript Script({Answer});
    Open(Script);
    Form->RemoveBackupAfterEdit->setValue(0);
    Form->OkButtonClick();
    ASSERT_EQ(Script.Boxes.size(), 1U);
    EXPECT_EQ(Script.Boxes[0].Default, Btn::No);
    EXPECT_TRUE(Script.Boxes[0].Text.startsWith(QStringLiteral("Bei 0 Tagen")));
    EXPECT_EQ(Closed(), Answer == Btn::Yes);
    EXPECT_EQ(std::filesystem::exists(ConfigurationFile()), Answer == Btn::Yes);
    Form->hide();
  }
  // After both rounds the stored value is 0: a confirmed zero is kept and not replaced by the
  // default of 30.
  EXPECT_EQ(LoadServerConfiguration(Paths)->RemoveBackupAfter(), 0);
}

// --- Failures -----------------------------------------------------------------------------------

TEST_F(MainFormTest, AConfigurationThatFailedToLoadIsNamedAndReplacedOnlyWhenConfirmed) {
  AddService(p::SERVICE_STOPPED);
  std::filesystem::create_directories(Folder.Path() + "/common");
  std::ofstream(ConfigurationFile()) << "<Storage><DataFolder>";
  {
    // Ok closes the message about the unreadable file while the form opens; No then refuses to
    // overwrite that file.
    TMsgBoxScript Script({Btn::Ok, Btn::No});
    Open(Script);
    ASSERT_EQ(Script.Boxes.size(), 1U);
    EXPECT_TRUE(Script.Boxes[0].Text.contains(QString::fromStdString(ConfigurationFile())));
    SetCustomPort(9000);
    Form->OkButtonClick();
    ASSERT_EQ(Script.Boxes.size(), 2U);
    EXPECT_EQ(Script.Boxes[1].Default, Btn::No);
    EXPECT_FALSE(Closed());
    // The broken text has to stay byte for byte, since the user may still want to repair the file
    // by hand.
    EXPECT_EQ(ReadText(ConfigurationFile()), "<Storage><DataFolder>");
  }
  // The form from the block above is still open with port 9000 entered. Only the script is new,
  // and its Yes answers the same question at the second attempt.
  TMsgBoxScript Script({Btn::Yes});
  Form->OkButtonClick();
  EXPECT_TRUE(Closed());
  EXPECT_NE(ReadText(ConfigurationFile()).find("<LocalPort>9000</LocalPort>"), std::string::npos);
}

TEST_F(MainFormTest, AMissingServiceIsShownAtStartAndCountsAsStoppedOnOk) {
  // No service is added, so the form's first query already fails.
  TMsgBoxScript Script;
  Open(Script);
  ASSERT_EQ(Script.Boxes.size(), 1U);
  EXPECT_TRUE(Script.Boxes[0].Text.contains(QStringLiteral("Fehlercode: 1060")));
  EXPECT_TRUE(Form->ServiceNameLabel->text().isEmpty());
  SetCustomPort(9000);
  Form->OkButtonClick();
  // Still the one box from the start: OK neither reports the missing service again nor asks for a
  // restart.
  EXPECT_EQ(Script.Boxes.size(), 1U);
  EXPECT_TRUE(Closed());
  EXPECT_NE(ReadText(ConfigurationFile()).find("<LocalPort>9000</LocalPort>"), std::string::npos);
  // Without a service there is no start type to change, and the missing service must not keep the
  // configuration from being saved.
  EXPECT_FALSE(CalledAny(*Fake, "ChangeStartType"));
}

TEST_F(MainFormTest, ASaveThatFailsAfterTheStopStartsTheServiceAgainAndShowsTheError) {
  AddService(p::SERVICE_RUNNING);
  // The configuration's folder is a file: the save cannot make it.
  std::ofstream(Folder.Path() + "/blocked") << "x";
  // Has to be set before Open, which takes the path from Paths for loading and for the later save.
  Paths.ServerConfigurationFile = FromUtf8(Folder.Path() + "/blocked/veloraServer.cfg");
  // Yes agrees to the restart, Ok closes the error message.
  TMsgBoxScript Script({Btn::Yes, Btn::Ok});
  Open(Script);
  SetCustomPort(9000);
  Form->OkButtonClick();
  ASSERT_EQ(Script.Boxes.size(), 2U);
  EXPECT_EQ(Script.Boxes[1].Icon, QMessageBox::Critical);
  EXPECT_TRUE(Called(*Fake, std::string("Stop ") + Name));
  EXPECT_TRUE(Called(*Fake, std::string("Start ") + Name));
  // A failed save must not leave the server down, so the stop is undone before the form returns to
  // the user.
  EXPECT_EQ(Fake->Service(Name).Status.CurrentState, p::SERVICE_RUNNING);
  // The error ends the sequence after the restart. The start type stays as it was, and the
  // modified mark checked below lets the user try again.
  EXPECT_FALSE(CalledAny(*Fake, "ChangeStartType"));
  EXPECT_FALSE(Closed());
  EXPECT_TRUE(Configuration->Modified());
}

TEST_F(MainFormTest, AFailingServiceOperationIsShownAndTheFormStaysOpen) {
  AddService(p::SERVICE_STOPPED);
  TMsgBoxScript Script;
  Open(Script);
  // Set after Open, so that the form starts normally and the failure hits the button alone. The
  // number 5 has to turn up in the message as the error code.
  Fake->FailWith(Op::opStart, 5);
  Form->StartServiceButtonClick();
  ASSERT_EQ(Script.Boxes.size(), 1U);
  EXPECT_TRUE(Script.Boxes[0].Text.contains(QStringLiteral("Fehlercode: 5")));
  EXPECT_FALSE(Closed());
}

// --- Saving through the configuration helper ------------------------------------------------

// The helper writes the installation's configuration file, which it finds as
// every program does: the machine's folder is redirected here, and the form
// reads the same file. The elevation program is a script standing in for
// pkexec that notes its arguments and runs the real helper.
class MainFormHelperTest : public MainFormTest {
protected:
  // The base setup runs first, because it assigns the configuration path that is replaced here.
  // The environment is set before any helper starts, since a child process inherits it.
  void SetUp() override {
    MainFormTest::SetUp();
    Environment.Set("VELORA_COMMON_APPDATA_DIR", Folder.Path() + "/machine");
    Environment.Set("VELORA_APPDATA_DIR", Folder.Path() + "/account");
    Paths.ServerConfigurationFile = FromUtf8(InstalledFile());
    HelperProgram = FromUtf8(VELORA_TEST_HELPER_PROGRAM);
    AlwaysUseHelper = true;
    // The script writes the number of its arguments and then each one on a line of its own. exec
    // replaces the shell by the helper, so standard input and exit status pass through unchanged.
    Elevation("printf '%s\\n' \"$#\" \"$@\" > '" + ArgumentsFile() + "'\nexec \"$@\"");
    // The installed file, which only the administrator may change.
    const auto Installed = LoadServerConfiguration(Paths);
    // The installed port differs from the 9000 the tests enter, so a successful save can be told
    // from an untouched file.
    Installed->SetLocalPort(8101);
    Installed->SaveToFile();
    EXPECT_EQ(::chmod(InstalledFile().c_str(), 0640), 0);
    // Kept for comparison, so that a failed save can be shown to have left the file exactly as it
    // was.
    InstalledText = ReadText(InstalledFile());
  }

  // Has to name the file the helper finds below VELORA_COMMON_APPDATA_DIR. With a different path
  // the form and the helper would work on two files.
  std::string InstalledFile() const {
    return Folder.Path() + "/machine/Halden Systems/velora 6/veloraServer.cfg";
  }
  std::string ArgumentsFile() const { return Folder.Path() + "/elevation-arguments"; }
  // May be called again within a test: the stream truncates the script, and the path stays the
  // same.
  void Elevation(const std::string& ABody) {
    const std::string Script = Folder.Path() + "/elevate";
    // The unnamed stream is closed at the end of this statement, so the script is complete before
    // it is made executable and run.
    std::ofstream(Script) << "#!/bin/sh\n" << ABody << "\n";
    ASSERT_EQ(::chmod(Script.c_str(), 0755), 0);
    ElevationProgram = FromUtf8(Script);
  }

  TScopedEnvironment Environment;
  std::string InstalledText;
};

TEST_F(MainFormHelperTest, TheHelperSavesBetweenStopAndStartAndKeepsTheFilesMode) {
  AddService(p::SERVICE_RUNNING);
  TMsgBoxScript Script({Btn::Yes});
  Open(Script);
  SetCustomPort(9000);
  Form->OkButtonClick();
  ASSERT_EQ(Script.Boxes.size(), 1U) << Script.Boxes.back().Text.toStdString();
  // One argument, the helper; the configuration came on standard input.
  EXPECT_EQ(ReadText(ArgumentsFile()), "1\n" + std::string(VELORA_TEST_HELPER_PROGRAM) + "\n");
  // Read through a fresh load, because the new value was written by another process and not by the
  // form's own object.
  EXPECT_EQ(LoadServerConfiguration(Paths)->LocalPort(), 9000);
  struct stat Status {};
  ASSERT_EQ(::stat(InstalledFile().c_str(), &Status), 0);
  // The mask leaves only the permission bits, without the file type. 0640 was set in SetUp, so a
  // helper that replaces the file has to carry the mode over.
  EXPECT_EQ(Status.st_mode & 07777, 0640U);
  const std::vector<std::string> Calls = Fake->Calls();
  const auto Stop = std::find(Calls.begin(), Calls.end(), std::string("Stop ") + Name);
  const auto Start = std::find(Calls.begin(), Calls.end(), std::string("Start ") + Name);
  ASSERT_NE(Stop, Calls.end());
  ASSERT_NE(Start, Calls.end());
  EXPECT_LT(Stop, Start);
  EXPECT_FALSE(Configuration->Modified());
  EXPECT_TRUE(Closed());
}

TEST_F(MainFormHelperTest, AFailedOrRefusedSaveStartsTheServiceAgainAndShowsWhy) {
  // Rows overwrite the two program paths, so the working values are kept and put back before each
  // row.
  const UString Helper = HelperProgram;
  const UString Elevate = ElevationProgram;
  // Each row breaks another link of the chain from the form through the elevation program to the
  // helper. The outcome has to be the same for all four; only the reason shown differs.
  const struct {
    const char* What;
    std::function<void()> Arrange;
    const char* Shown;
  } Cases[] = {
      {"refused by the elevation program",
       [this] { Elevation("echo 'Request dismissed' >&2\nexit 126"); },
       "Request dismissed"},
      {"the helper fails",
       [this] {
         // Its installation's folder is a file: the helper cannot save.
         std::ofstream(Folder.Path() + "/blocked") << "x";
         // The variable is changed for the helper only. The form's process keeps the folder from
         // SetUp and goes on reading the intact file.
         Elevation("VELORA_COMMON_APPDATA_DIR='" + Folder.Path() + "/blocked' exec \"$@\"");
       },
       "(R\u00FCckgabewert 1)"},
      {"no helper", [this] { HelperProgram = u"/nonexistent/helper"; },
       "/nonexistent/helper\" fehlt"},
      {"no elevation program",
       [this] { ElevationProgram = u"/nonexistent/pkexec"; },
       "\"/nonexistent/pkexec\" zum Speichern der Konfiguration konnte nicht gestartet"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    HelperProgram = Helper;
    ElevationProgram = Elevate;
    // Runs before Open, which copies both program paths into the form's context.
    C.Arrange();
    Fake = std::make_shared<p::TFakeServiceControl>();
    AddService(p::SERVICE_RUNNING);
    TMsgBoxScript Script({Btn::Yes, Btn::Ok});
    Open(Script);
    SetCustomPort(9000);
    Form->OkButtonClick();
    ASSERT_EQ(Script.Boxes.size(), 2U);
    EXPECT_EQ(Script.Boxes[1].Icon, QMessageBox::Critical);
    EXPECT_TRUE(Script.Boxes[1].Text.contains(QString::fromUtf8(C.Shown)))
        << Script.Boxes[1].Text.toStdString();
    EXPECT_TRUE(Called(*Fake, std::string("Stop ") + Name));
    EXPECT_TRUE(Called(*Fake, std::string("Start ") + Name));
    EXPECT_EQ(Fake->Service(Name).Status.CurrentState, p::SERVICE_RUNNING);
    EXPECT_FALSE(CalledAny(*Fake, "ChangeStartType"));
    // No row may change the installed file, so one copy of its text serves for all rows.
    EXPECT_EQ(ReadText(InstalledFile()), InstalledText);
    EXPECT_TRUE(Configuration->Modified());
    EXPECT_FALSE(Closed());
    Form->hide();
  }
}

// Which saves go to the helper, seen by an account that is not the
// administrator (a child process that gives up root).
TEST(HelperSaveTest, OnlyAFolderTheUserMayNotWriteSendsTheSaveToTheHelper) {
  // Only root can hand the check to another account, and the folders made here must belong to
  // someone other than that account.
  if (::geteuid() != 0) {
    GTEST_SKIP() << "the folders need an owner other than the account that checks them";
  }
  TTempFolder Folder;
  const std::string Open = Folder.Path() + "/open";
  const std::string Locked = Folder.Path() + "/locked";
  std::filesystem::create_directories(Open);
  std::filesystem::create_directories(Locked);
  std::ofstream(Folder.Path() + "/file") << "x";
  std::ofstream(Locked + "/veloraServer.cfg") << "x";
  // The other account has to be able to pass through the temporary folder. The modes are set by
  // chmod because create_directories leaves them subject to the umask.
  ASSERT_EQ(::chmod(Folder.Path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(Open.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(Locked.c_str(), 0755), 0);
  ASSERT_EQ(::chmod((Locked + "/veloraServer.cfg").c_str(), 0666), 0);
  // Folders that do not exist yet are judged by the nearest one that does: "open/new/folders"
  // leads to "open", where the account may write, and "locked/new" leads to "locked", where it may
  // not.
  const struct {
    std::string File;
    bool Writable;
  } Cases[] = {
      {Open + "/veloraServer.cfg", true},
      {Open + "/new/folders/veloraServer.cfg", true},
      // A file where a folder should be: the ordinary save reports it.
      {Folder.Path() + "/file/veloraServer.cfg", true},
      // The save renames a new file onto the old one: the folder decides,
      // even for a file anyone may write.
      {Locked + "/veloraServer.cfg", false},
      {Locked + "/new/veloraServer.cfg", false},
  };
  // Giving up root cannot be undone, so it happens in a child and the parent keeps its rights. The
  // child leaves through _exit, which runs no destructors, so it cannot remove the temporary
  // folder the parent still uses.
  const pid_t Child = ::fork();
  ASSERT_GE(Child, 0);
  if (Child == 0) {
    // The group goes first, because after setuid the process is no longer allowed to change it.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
      ::_exit(100);
    }
    int Wrong = 0;
    for (std::size_t I = 0; I < std::size(Cases); ++I) {
      if (MayWriteFile(Cases[I].File) != Cases[I].Writable) {
        // One bit for each row: if the rows with index 4 and 5 are wrong, the status is 16 + 32 =
        // 48. Six rows reach 63 at most, which fits an exit status and cannot be mistaken for 100.
        Wrong |= 1 << I;
      }
    }
    ::_exit(Wrong);
  }
  int Status = 0;
  ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
  // A child ended by a signal has no exit status, so this comes before the status is taken apart.
  ASSERT_TRUE(WIFEXITED(Status));
  ASSERT_NE(WEXITSTATUS(Status), 100) << "the child could not give up root";
  for (std::size_t I = 0; I < std::size(Cases); ++I) {
    // Turns the bits back into rows, so that each wrong answer is reported with its path.
    EXPECT_EQ(WEXITSTATUS(Status) & (1 << I), 0) << Cases[I].File;
  }
  // The administrator's own account saves it directly.
  EXPECT_TRUE(MayWriteFile(Locked + "/veloraServer.cfg"));
}

// --- The other buttons
// ----------------------------------------------------------------------------

TEST_F(MainFormTest, StartAndStopButtonsControlTheServiceAndShowItsState) {
  AddService(p::SERVICE_STOPPED);
  TMsgBoxScript Script;
  Open(Script);
  Form->StartServiceButtonClick();
  // Label and buttons have to follow the click by themselves; the form is not opened again in
  // between.
  EXPECT_EQ(Form->ServiceStatusLabel->text(), QString::fromUtf8("Dienst wird ausgeführt"));
  EXPECT_TRUE(Form->StopServiceButton->isEnabled());
  EXPECT_FALSE(Form->StartServiceButton->isEnabled());
  Form->StopServiceButtonClick();
  EXPECT_EQ(Form->ServiceStatusLabel->text(), QString::fromUtf8("Dienst wird nicht ausgeführt"));
  EXPECT_TRUE(Form->StartServiceButton->isEnabled());
  EXPECT_TRUE(Script.Boxes.empty());
}

TEST_F(MainFormTest, ResetCssPutsTheDefaultStyleSheetBack) {
  AddService(p::SERVICE_STOPPED);
  TMsgBoxScript Script;
  Open(Script);
  Form->MessageCSSEdit->setText(QStringLiteral("https://example.org/other.css"));
  Form->ResetCSSUrlButtonClick();
  EXPECT_EQ(Form->MessageCSSEdit->text(),
            ToQString(TVELServerConfiguration::DefaultMessageCSSFile()));
}

TEST_F(MainFormTest, TheFolderAndFileDialogsFillTheirEdits) {
  AddService(p::SERVICE_STOPPED);
  TMsgBoxScript Script;
  Open(Script);
  const std::string Chosen = Folder.Path() + "/chosen";
  std::filesystem::create_directories(Chosen);
  QString Preset;
  // The hook refers to local variables of this test, so it is removed right after use. The path
  // for the delayed call is copied instead.
  TTesselFolderBrowser::SetDialogHook([&](QFileDialog& ADialog) {
    Preset = QDir::cleanPath(ADialog.directory().absolutePath());
    QFileDialog* Dialog = &ADialog;
    QTimer::singleShot(0, Dialog, [Dialog, Chosen] {
      Dialog->setDirectory(QString::fromStdString(Chosen));
      QDialog* Plain = Dialog; // accept is protected in the file dialog
      Plain->accept();
    });
  });
  // The folder typed in last is where the dialog has to start, which Preset confirms.
  Form->DataFolderEdit->setText(QString::fromStdString(Folder.Path()));
  Form->SelectDataFolderButtonClick();
  TTesselFolderBrowser::SetDialogHook(nullptr);
  EXPECT_EQ(Preset, QString::fromStdString(Folder.Path()));
  EXPECT_EQ(Form->DataFolderEdit->text(), QString::fromStdString(Chosen));

  // This hook supplies the result itself: it sets the file name and returns true for an accepted
  // dialog. The file therefore does not have to exist.
  TMainForm::SetFileDialogHook([](QFileDialog& ADialog, QString& AFileName) {
    EXPECT_EQ(ADialog.windowTitle(), QString::fromUtf8("Plandatei auswählen"));
    EXPECT_EQ(ADialog.fileMode(), QFileDialog::ExistingFile);
    AFileName = QStringLiteral("/srv/velora/formats.hfm");
    return true;
  });
  Form->SelectHFMFileButtonClick();
  TMainForm::SetFileDialogHook(nullptr);
  EXPECT_EQ(Form->HFMFileNameEdit->text(), QStringLiteral("/srv/velora/formats.hfm"));
}

// --- Translation
// ------------------------------------------------------------------------------------

// A language file with English texts for some of the form's German ones.
class MainFormTranslationTest : public MainFormTest {
protected:
  // Writes a language file from Texts and loads it before a form is made. Derived fixtures
  // therefore fill Texts first and call this setup afterwards.
  void SetUp() override {
    MainFormTest::SetUp();
    InitializeTesselI18n();
    const std::string FileName = Folder.Path() + "/veloraServerControl.EN.lng";
    {
      std::ofstream File(FileName, std::ios::binary);
      File << "[Dictionary]\r\n";
      for (const auto& [German, English] : Texts) {
        char Key[16];
        // The key is the hash of the German text as eight upper-case hexadecimal digits, with
        // zeros in front: a hash of 0x1A2B becomes "00001A2B". With the closing zero it takes 9 of
        // the 16 characters.
        std::snprintf(Key, sizeof Key, "%08X",
                      static_cast<unsigned>(TTesselI18nManager::GetStringHash(German)));
        File << Key << "=" << English << "\r\n";
      }
    }
    // The stream above went out of scope with its block, so the file is written completely before
    // it is read.
    I18nManager()->LoadStrings(FromUtf8(FileName));
  }
  void TearDown() override {
    // The reverse of the setup: the form goes first, while the translations it was built with
    // still exist.
    MainFormTest::TearDown();
    FinalizeTesselI18n();
  }
  std::vector<std::pair<UString, std::string>> Texts;
};

class MainFormTranslated : public MainFormTranslationTest {
protected:
  void SetUp() override {
    // The keys are the patterns with their placeholders, not the finished texts, because the hash
    // is taken before a value is filled in.
    Texts = {{u"Abbrechen", "Cancel"},
             {u"Version %s", "Release %s"},
             {u"Standard-Port %d benutzen", "Use the standard port %d"},
             {u"Plandatei ausw\u00E4hlen", "Choose the formats file"}};
    MainFormTranslationTest::SetUp();
  }
};

TEST_F(MainFormTranslated, TheFormShowsTheLanguageFilesTextsWithTheirValuesFilledIn) {
  AddService(p::SERVICE_STOPPED);
  TMsgBoxScript Script;
  Open(Script);
  EXPECT_EQ(Form->CancelButton->text(), QStringLiteral("Cancel"));
  // The pattern is translated first and filled afterwards: "Version %s" becomes "Release %s" and
  // then "Release 6.0.173".
  EXPECT_EQ(Form->VersionLabel->text(), QStringLiteral("Release 6.0.173"));
  EXPECT_EQ(Form->DefaultLocalPortRadioButton->text(),
            QStringLiteral("Use the standard port 8100"));
  // The file dialog, made at its first use, is translated too.
  QString Title;
  TMainForm::SetFileDialogHook([&Title](QFileDialog& ADialog, QString&) {
    Title = ADialog.windowTitle();
    // Reports the dialog as cancelled, since only its title matters here.
    return false;
  });
  Form->SelectHFMFileButtonClick();
  TMainForm::SetFileDialogHook(nullptr);
  EXPECT_EQ(Title, QStringLiteral("Choose the formats file"));
}

class MainFormBadlyTranslated : public MainFormTranslationTest {
protected:
  void SetUp() override {
    // Both patterns are unfit in their own way: the first wants a number where the version is a
    // text, the second wants two values where there is one port. Each has to be dropped in favour
    // of the German pattern.
    Texts = {{u"Version %s", "Release %d"}, {u"Standard-Port %d benutzen", "Port %s %s"}};
    MainFormTranslationTest::SetUp();
  }
};

TEST_F(MainFormBadlyTranslated, APatternThatDoesNotFitKeepsTheBuiltInText) {
  AddService(p::SERVICE_STOPPED);
  TMsgBoxScript Script;
  Open(Script);
  EXPECT_EQ(Form->VersionLabel->text(), QStringLiteral("Version 6.0.173"));
  EXPECT_EQ(Form->DefaultLocalPortRadioButton->text(),
            QStringLiteral("Standard-Port 8100 benutzen"));
}

// Every tab as a picture, kept for review (scripts/screenshot.sh runs this
// on a virtual display).
TEST_F(MainFormTest, EveryTabCanBeShownAsAPicture) {
  AddService(p::SERVICE_RUNNING, p::SERVICE_AUTO_START);
  // The program's icons, as it shows them.
  TImagesModule Images;
  TMsgBoxScript Script;
  Open(Script);
  // The folder is fixed by the build and not temporary, so the pictures remain after the test.
  const std::string Shots = VELORA_TEST_SCREENSHOTS;
  std::filesystem::create_directories(Shots);
  for (int I = 0; I < Form->PageControl->count(); ++I) {
    Form->PageControl->setCurrentIndex(I);
    const QImage Shot = Form->grab().toImage();
    // The picture is measured in device pixels: at a ratio of 2 the form of 542 by 489 gives 1084
    // by 978.
    ASSERT_EQ(Shot.size(), QSize(542, 489) * Shot.devicePixelRatio());
    // Named after the page's object name and not its caption, so the file name does not depend on
    // the language shown.
    const std::string File =
        Shots + "/settings-" + Form->PageControl->widget(I)->objectName().toStdString() + ".png";
    EXPECT_TRUE(Shot.save(QString::fromStdString(File))) << File;
  }
}

} // namespace
} // namespace velora
