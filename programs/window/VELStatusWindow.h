// The status window of veloraServer ("GUI" on its command line): start and
// stop buttons over one service host, and the host's state.
//
// The server does not start until "Server starten" is pressed; start and stop
// run on the window's thread under the wait cursor. A refused start shows the
// host's message in an error box and leaves the status as it was. Closing the
// window (Beenden, the window's close button) runs the whole stop first, so
// nothing accepted from clients is lost.
//
// The two status texts are fixed: they were taken before any translation
// was installed, so they always show in these words.
#pragma once

#include "gui/TesselForm.h"
#include "programs/host/VELServiceHost.h"

class QGroupBox;
class QLabel;
class QPushButton;

namespace velora {

class TTesselAbstractLog;

VELORA_RESOURCESTRING(SLogFolderMissing, u"Log-Ordner \"%s\" existiert nicht!");

// The status text for the server's state.
UString ServerStatusText(bool AStarted);

class TMainForm : public TTesselForm {
  Q_OBJECT

public:
  // AHost is not owned and must outlive the form.
  explicit TMainForm(TVELServiceHost& AHost, QWidget* AParent = nullptr);
  ~TMainForm() override;

  TVELServiceHost& Host() const noexcept { return FHost; }

  void StartServerButtonClick();
  void StopServerButtonClick();
  void UpdateServerStatus();
  // Shows an error box for a text log that fails (its folder is missing).
  void LogFolderErrorHandler(TTesselAbstractLog& Sender, const Exception& E);

  // A plain widget: the gradient panel cannot share a unit with the host's
  // export formats (both name an alignment type).
  QWidget* ButtonPanel = nullptr;
  QPushButton* StartServerButton = nullptr;
  QPushButton* StopServerButton = nullptr;
  QPushButton* CloseButton = nullptr;
  QGroupBox* GroupBox = nullptr;
  QLabel* ProductNameLabel = nullptr;
  QLabel* VersionLabel = nullptr;
  QLabel* CopyrightLabel = nullptr;
  QLabel* StatusCaptionLabel = nullptr;
  QLabel* StatusLabel = nullptr;
  QLabel* FormHeaderImage = nullptr;

protected:
  void showEvent(QShowEvent* AnEvent) override;
  void closeEvent(QCloseEvent* AnEvent) override;
  void done(int AResult) override;

private:
  void ShowFileVersion();
  void StopHost();

  TVELServiceHost& FHost;
  bool FShownOnce = false;
};

// main() of veloraServerWindow:
//   veloraServerWindow [--discovery-port PORT]
int RunServerWindowProgram(int argc, char** argv);

} // namespace velora
