/*
 * Runs a modal Qt folder dialog and keeps the chosen folder as the selected path. Execute turns
 * the root into a folder path, sets up the dialog from the stored properties, passes it to the
 * hook if one is set, and takes over the result once it is accepted. For a root other than the
 * desktop, the same path test guards the preselection, the navigation and the final choice. The
 * hook is shared by all instances and guarded by a mutex, while the other settings belong to one
 * object.
 */
#include "control/TesselFolderBrowser.h"

#include "foundation/TesselFilePath.h"
#include "platform/SpecialFolders.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QList>
#include <QScreen>
#include <QUrl>
#include <QWidget>

#include <mutex>

namespace velora {

namespace {

// A function-local static is built on first use, so the hook can be set during static
// initialisation of another source. Each access to DialogHook() has to hold this mutex.
std::mutex& HookMutex() {
  static std::mutex M;
  return M;
}
TTesselFolderBrowser::TDialogHook& DialogHook() {
  static TTesselFolderBrowser::TDialogHook Hook;
  return Hook;
}

// Whether APath is AFolder or lies below it.
bool IsWithin(const QString& APath, const QString& AFolder) {
  // The test compares text and does not resolve symbolic links. The added "/" keeps "/home/ab"
  // from counting as inside "/home/a". The root "/" needs its own case, because "//" would be no
  // prefix of a cleaned path.
  const QString Path = QDir::cleanPath(APath);
  const QString Folder = QDir::cleanPath(AFolder);
  return Folder == u"/" || Path == Folder || Path.startsWith(Folder + u'/');
}

} // namespace

// The enumerator's position is the index, so an enumerator added or moved needs the same change
// here. For example, brDesktop is at index 11 and gives 0x00.
int FolderBrowserRootCsidl(TTesselFolderBrowserRoot ARoot) {
  // In the order of the enumeration.
  static constexpr int Csidls[] = {
      0x1D, // brAltStartup
      0x1A, // brAppData
      0x0A, // brBitBucket
      0x1E, // brCommonAltStartUp
      0x19, // brCommonDesktopDirectory
      0x1F, // brCommonFavorites
      0x17, // brCommonPrograms
      0x16, // brCommonStartMenu
      0x18, // brCommonStartup
      0x03, // brControls
      0x21, // brCookies
      0x00, // brDesktop
      0x10, // brDesktopDirectory
      0x11, // brDrives
      0x06, // brFavorites
      0x14, // brFonts
      0x22, // brHistory
      0x01, // brInternet
      0x20, // brInternetCache
      0x13, // brNetHood
      0x12, // brNetwork
      0x05, // brPersonal
      0x04, // brPrinters
      0x1B, // brPrintHood
      0x02, // brPrograms
      0x08, // brRecent
      0x09, // brSendTo
      0x0B, // brStartMenu
      0x07, // brStartup
      0x15, // brTemplates
  };
  const auto Index = static_cast<std::size_t>(ARoot);
  // A value cast from outside the enumeration gives 0, the number of brDesktop, instead of reading
  // past the table.
  return Index < std::size(Csidls) ? Csidls[Index] : 0;
}

UString FolderBrowserRootPath(TTesselFolderBrowserRoot ARoot) {
  const std::string Folder = platform::SpecialFolderPath(FolderBrowserRootCsidl(ARoot));
  if (!Folder.empty()) {
    return FromUtf8(Folder);
  }
  return QDir::homePath().toStdU16String();
}

TTesselFolderBrowser::TTesselFolderBrowser(QObject* AOwner) : QObject(AOwner) {}

void TTesselFolderBrowser::SetSelectedPath(UStringView AValue) {
  // Only the exact stored text returns early. With "/data" stored, "/data/" goes on and is trimmed
  // to "/data" again.
  if (AValue == FSelectedPath) {
    return;
  }
  if (TTesselFilePath::IsRoot(AValue)) {
    FSelectedPath = UString(AValue);
  } else {
    FSelectedPath = TTesselFilePath::RemoveTrailingPathDelimiter(AValue);
  }
}

void TTesselFolderBrowser::SetDialogHook(TDialogHook AHook) {
  std::lock_guard Lock(HookMutex());
  DialogHook() = std::move(AHook);
}

bool TTesselFolderBrowser::Execute() {
  // Widgets need a QApplication, so a plain QCoreApplication fails this cast too. SelectedPath
  // stays as it was on this return.
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
    return false; // no dialog without a GUI application
  }
  // The owner window: the owner when it is a widget, else the active window.
  QWidget* Owner = qobject_cast<QWidget*>(parent());
  if (Owner == nullptr) {
    Owner = QApplication::activeWindow();
  }

  const QString Root = QString::fromStdU16String(FolderBrowserRootPath(FRootFolder));
  // The enumerator decides this, not the path: a root that merely falls back to the home folder
  // still confines the user to it.
  const bool Confined = FRootFolder != TTesselFolderBrowserRoot::brDesktop;

  QFileDialog Dialog(Owner);
  Dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  Dialog.setFileMode(QFileDialog::Directory);
  Dialog.setOption(QFileDialog::ShowDirsOnly, true);
  Dialog.setOption(QFileDialog::ReadOnly,
                   !FOptions.Contains(TTesselFolderBrowserOption::boNewDialogStyle));
  Dialog.setAcceptMode(QFileDialog::AcceptOpen);
  Dialog.setSidebarUrls(QList<QUrl>{QUrl::fromLocalFile(Root)});
  if (!FCaption.empty()) {
    Dialog.setWindowTitle(QString::fromStdU16String(FCaption));
  }
  if (!FAdditionalText.empty()) {
    Dialog.setLabelText(QFileDialog::LookIn, QString::fromStdU16String(FAdditionalText));
  }
  // Preselection: the folder chosen last, else the root.
  const QString Selected = QString::fromStdU16String(FSelectedPath);
  if (!Selected.isEmpty() && QDir(Selected).exists() && (!Confined || IsWithin(Selected, Root))) {
    Dialog.setDirectory(Selected);
  } else {
    Dialog.setDirectory(Root);
  }
  if (Confined) {
    // The dialog is the context object, so the connection ends with it. Root is captured by value.
    QObject::connect(&Dialog, &QFileDialog::directoryEntered, &Dialog,
                     [&Dialog, Root](const QString& AFolder) {
                       if (!IsWithin(AFolder, Root)) {
                         Dialog.setDirectory(Root);
                       }
                     });
  }
  if (FPosition == TTesselFolderBrowserPosition::bpScreenCenter) {
    Dialog.adjustSize();
    const QScreen* Screen = Owner != nullptr && Owner->screen() != nullptr
                                ? Owner->screen()
                                : QGuiApplication::primaryScreen();
    if (Screen != nullptr) {
      const QRect Area = Screen->geometry();
      Dialog.move(Area.width() / 2 - Dialog.width() / 2, Area.height() / 2 - Dialog.height() / 2);
    }
  }

  // The hook is copied under the lock and called after its release, so it may call SetDialogHook
  // itself without deadlock on the non-recursive mutex.
  TDialogHook Hook;
  {
    std::lock_guard Lock(HookMutex());
    Hook = DialogHook();
  }
  if (Hook) {
    Hook(Dialog);
  }

  if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty()) {
    FSelectedPath.clear();
    return false;
  }
  const QString Chosen = QDir::cleanPath(Dialog.selectedFiles().constFirst());
  // A folder can be chosen or typed without being entered, so the directoryEntered handler alone
  // does not cover the result.
  if (Confined && !IsWithin(Chosen, Root)) {
    FSelectedPath.clear();
    return false;
  }
  FSelectedPath.clear();
  SetSelectedPath(Chosen.toStdU16String());
  return true;
}

} // namespace velora
