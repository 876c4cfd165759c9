// The folder-selection dialog as a non-visual component of a form.
//
// The dialog is Qt's own (non-native) file dialog in folder mode, so it looks
// and behaves the same on every desktop and in tests. The root of the tree is
// the special folder of `RootFolder` as platform/SpecialFolders.h places it;
// a root without a folder here (the desktop, the computer, the network, ...)
// is the account's home folder. For a root other than the desktop, the dialog
// leads back to the root when the user moves above it, and a folder outside
// the root is not accepted. The browse flags keep their names: without
// `boNewDialogStyle` the dialog cannot make folders; the others have no
// counterpart in this dialog.
//
// Paths use "/": trailing "/" characters are what `SelectedPath` drops.
#pragma once

#include "foundation/TesselRtti.h"
#include "foundation/TesselText.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <string>

class QFileDialog;

namespace velora {

enum class TTesselFolderBrowserOption : std::uint8_t {
  boBrowseForComputer,
  boBrowseForPrinter,
  boDontGoBelowDomain,
  boEditBox,
  boNewDialogStyle,
  boReturnOnlyFSAncestors,
  boReturnOnlyFSDirs
};
using TTesselFolderBrowserOptions = TTesselSet<TTesselFolderBrowserOption>;

enum class TTesselFolderBrowserPosition : std::uint8_t { bpDefault, bpScreenCenter };

enum class TTesselFolderBrowserRoot : std::uint8_t {
  brAltStartup,
  brAppData,
  brBitBucket,
  brCommonAltStartUp,
  brCommonDesktopDirectory,
  brCommonFavorites,
  brCommonPrograms,
  brCommonStartMenu,
  brCommonStartup,
  brControls,
  brCookies,
  brDesktop,
  brDesktopDirectory,
  brDrives,
  brFavorites,
  brFonts,
  brHistory,
  brInternet,
  brInternetCache,
  brNetHood,
  brNetwork,
  brPersonal,
  brPrinters,
  brPrintHood,
  brPrograms,
  brRecent,
  brSendTo,
  brStartMenu,
  brStartup,
  brTemplates
};

// The shell's special-folder number (CSIDL) of a root.
int FolderBrowserRootCsidl(TTesselFolderBrowserRoot ARoot);
// The folder a root stands for (see the top); never empty.
UString FolderBrowserRootPath(TTesselFolderBrowserRoot ARoot);

class TTesselFolderBrowser : public QObject {
  Q_OBJECT
public:
  // Called with the dialog once it is set up and before it is shown (tests).
  using TDialogHook = std::function<void(QFileDialog& ADialog)>;

  explicit TTesselFolderBrowser(QObject* AOwner = nullptr);

  const UString& AdditionalText() const noexcept { return FAdditionalText; }
  void SetAdditionalText(UStringView AValue) { FAdditionalText = UString(AValue); }
  const UString& Caption() const noexcept { return FCaption; }
  void SetCaption(UStringView AValue) { FCaption = UString(AValue); }
  TTesselFolderBrowserOptions Options() const noexcept { return FOptions; }
  void SetOptions(TTesselFolderBrowserOptions AValue) { FOptions = AValue; }
  TTesselFolderBrowserPosition Position() const noexcept { return FPosition; }
  void SetPosition(TTesselFolderBrowserPosition AValue) { FPosition = AValue; }
  TTesselFolderBrowserRoot RootFolder() const noexcept { return FRootFolder; }
  void SetRootFolder(TTesselFolderBrowserRoot AValue) { FRootFolder = AValue; }
  const UString& SelectedPath() const noexcept { return FSelectedPath; }
  // A root path is kept as given, any other loses its trailing "/" characters;
  // assigning the current value changes nothing.
  void SetSelectedPath(UStringView AValue);

  // Shows the dialog: true with SelectedPath the chosen folder; false with
  // SelectedPath cleared when the user cancelled.
  bool Execute();

  static void SetDialogHook(TDialogHook AHook);

private:
  UString FAdditionalText;
  UString FCaption;
  TTesselFolderBrowserOptions FOptions{TTesselFolderBrowserOption::boNewDialogStyle};
  TTesselFolderBrowserPosition FPosition = TTesselFolderBrowserPosition::bpScreenCenter;
  TTesselFolderBrowserRoot FRootFolder = TTesselFolderBrowserRoot::brDesktop;
  UString FSelectedPath;
};

} // namespace velora
