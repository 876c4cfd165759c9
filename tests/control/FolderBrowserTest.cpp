/*
 * Drives TTesselFolderBrowser through a real QFileDialog with no user present. Before each run a
 * test installs a hook that notes the dialog's title, start folder and read-only option, then
 * queues a timer that moves to a folder and accepts or rejects once the event loop runs. The tests
 * compare these notes with the result of Execute and the selected path it leaves. The hook is set
 * through a static function and so outlives a single browser, which is why the teardown clears it.
 */
#include "control/TesselFolderBrowser.h"

#include "support/ScopedEnvironment.h"
#include "tests/control/UpdateTestSupport.h"

#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>

namespace velora {
namespace {

namespace fs = std::filesystem;

class FolderBrowser : public ::testing::Test {
protected:
  void SetUp() override {
    test::Application();
    // With an empty temporary path the folders below would start at the file system's root, so the
    // setup stops here.
    ASSERT_FALSE(Temp.Path().empty());
    Personal = Temp.Path() + "/personal";
    fs::create_directories(Personal + "/plans/2026");
    Env.Set("VELORA_PERSONAL_DIR", Personal);
  }
  void TearDown() override { TTesselFolderBrowser::SetDialogHook({}); }

  // Answers the dialog once it runs: accepted in AFolder, or cancelled.
  void Answer(bool AnAccept, const std::string& AFolder = {}) {
    // Both lambdas run after Answer has returned, so the flag and the folder are captured by
    // value.
    TTesselFolderBrowser::SetDialogHook([this, AnAccept, AFolder](QFileDialog& ADialog) {
      Title = ADialog.windowTitle().toStdString();
      StartFolder = QDir::cleanPath(ADialog.directory().absolutePath()).toStdString();
      ReadOnly = ADialog.testOption(QFileDialog::ReadOnly);
      QFileDialog* Dialog = &ADialog;
      // A delay of 0 still waits for the dialog's event loop. With Dialog as the context object,
      // Qt drops the call if the dialog is gone by then.
      QTimer::singleShot(0, Dialog, [this, Dialog, AnAccept, AFolder] {
        // Where the dialog shows.
        Position = Dialog->pos();
        Size = Dialog->size();
        if (!AFolder.empty()) {
          Dialog->setDirectory(QString::fromStdString(AFolder));
        }
        QDialog* Plain = Dialog; // accept is protected in the file dialog
        if (AnAccept) {
          Plain->accept();
        } else {
          Plain->reject();
        }
      });
    });
  }

  TTempFolder Temp;
  TScopedEnvironment Env;
  std::string Personal;
  std::string Title;
  std::string StartFolder;
  QPoint Position;
  QSize Size;
  bool ReadOnly = false;
};

TEST_F(FolderBrowser, RootsAreTheSpecialFoldersElseHome) {
  Env.Set("VELORA_FONTS_DIR", Temp.Path());
  Env.Set("VELORA_STARTMENU_DIR", nullptr);
  const std::pair<TTesselFolderBrowserRoot, std::string> Cases[] = {
      {TTesselFolderBrowserRoot::brPersonal, Personal},
      {TTesselFolderBrowserRoot::brFonts, Temp.Path()},
      {TTesselFolderBrowserRoot::brStartMenu, QDir::homePath().toStdString()},
      {TTesselFolderBrowserRoot::brDesktop, QDir::homePath().toStdString()},
      {TTesselFolderBrowserRoot::brDrives, QDir::homePath().toStdString()},
  };
  for (const auto& [Root, Folder] : Cases) {
    EXPECT_EQ(ToUtf8(FolderBrowserRootPath(Root)), Folder) << static_cast<int>(Root);
  }
  EXPECT_EQ(FolderBrowserRootCsidl(TTesselFolderBrowserRoot::brAltStartup), 0x1D);
  EXPECT_EQ(FolderBrowserRootCsidl(TTesselFolderBrowserRoot::brDesktop), 0x00);
  EXPECT_EQ(FolderBrowserRootCsidl(TTesselFolderBrowserRoot::brPersonal), 0x05);
  EXPECT_EQ(FolderBrowserRootCsidl(TTesselFolderBrowserRoot::brTemplates), 0x15);
}

TEST_F(FolderBrowser, SelectedPathDropsTrailingDelimitersExceptOfTheRoot) {
  TTesselFolderBrowser Browser;
  const std::pair<const char16_t*, const char16_t*> Cases[] = {
      {u"/var/lib/velora/", u"/var/lib/velora"},
      {u"/var/lib/velora///", u"/var/lib/velora"},
      {u"/", u"/"},
      {u"relative/", u"relative"},
      {u"", u""},
  };
  // Three delimiters go from "/var/lib/velora///", while "/" keeps its only one, as an empty
  // string would no longer name the root.
  for (const auto& [Given, Stored] : Cases) {
    Browser.SetSelectedPath(Given);
    EXPECT_EQ(Browser.SelectedPath(), Stored) << ToUtf8(Given);
  }
}

TEST_F(FolderBrowser, AcceptingChoosesTheFolderAndTheNextRunStartsThere) {
  TTesselFolderBrowser Browser;
  Browser.SetRootFolder(TTesselFolderBrowserRoot::brPersonal);
  Browser.SetCaption(u"Datenordner w\u00E4hlen");
  Answer(true, Personal + "/plans/2026");
  ASSERT_TRUE(Browser.Execute());
  EXPECT_EQ(ToUtf8(Browser.SelectedPath()), Personal + "/plans/2026");
  EXPECT_EQ(Title, "Datenordner w\xC3\xA4hlen");
  EXPECT_EQ(StartFolder, Personal);
  EXPECT_FALSE(ReadOnly);

  // No folder is given, so the dialog is accepted where it opened. Its start folder shows that the
  // path kept from the first run was used.
  Answer(true);
  ASSERT_TRUE(Browser.Execute());
  EXPECT_EQ(StartFolder, Personal + "/plans/2026");
}

TEST_F(FolderBrowser, CancellingClearsTheSelection) {
  TTesselFolderBrowser Browser;
  // Set beforehand, so that the empty selection at the end is the work of the cancelled run.
  Browser.SetSelectedPath(FromUtf8(Personal + "/plans"));
  Answer(false);
  EXPECT_FALSE(Browser.Execute());
  EXPECT_TRUE(Browser.SelectedPath().empty());
}

TEST_F(FolderBrowser, AFolderOutsideTheRootIsNotAccepted) {
  TTesselFolderBrowser Browser;
  Browser.SetRootFolder(TTesselFolderBrowserRoot::brPersonal);
  Browser.SetSelectedPath(FromUtf8(Temp.Path())); // above the root: the dialog starts at the root
  // The dialog is accepted, not cancelled, after moving back above the root; the refusal therefore
  // has to come from Execute's own check.
  Answer(true, Temp.Path());
  EXPECT_FALSE(Browser.Execute());
  EXPECT_EQ(StartFolder, Personal);
  EXPECT_TRUE(Browser.SelectedPath().empty());
}

TEST_F(FolderBrowser, TheDialogIsCentredAndMakesFoldersOnlyInTheNewStyle) {
  TTesselFolderBrowser Browser;
  // This option alone gives a read-only dialog, whereas the untouched options of the accepting
  // test above allow new folders.
  Browser.SetOptions({TTesselFolderBrowserOption::boReturnOnlyFSDirs});
  Answer(false);
  Browser.Execute();
  const QRect Screen = QGuiApplication::primaryScreen()->geometry();
  // Each half is an integer division of its own: a screen 1025 wide and a dialog 400 wide give 512
  // - 200 = 312.
  EXPECT_EQ(Position.x(), Screen.width() / 2 - Size.width() / 2);
  EXPECT_EQ(Position.y(), Screen.height() / 2 - Size.height() / 2);
  EXPECT_TRUE(ReadOnly);
}

} // namespace
} // namespace velora
