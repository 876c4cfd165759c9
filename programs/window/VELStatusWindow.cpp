/*
 * Shows the server's state in a small dialog and runs the server inside the same process.
 * RunServerWindowProgram answers the arguments, makes the host and then the form on it, and stays
 * in Qt's event loop until the form is finished. The buttons call Start and Stop of the host under
 * the wait cursor; labels and buttons are then set from the daemon's state. Closing, Escape, a
 * stop signal and the form's destructor all lead to StopHost, which does nothing for a host that
 * is not running. Log failures come from another thread and are queued to the form's.
 */
#include "programs/window/VELStatusWindow.h"

#include "foundation/TesselFileSystem.h"
#include "foundation/TesselLogs.h"
#include "foundation/TesselSystemInfo.h"
#include "foundation/TesselUtils.h"
#include "gui/TesselMsgBox.h"
#include "gui/TesselQtI18n.h"
#include "gui/TesselQtText.h"
#include "platform/HostInfo.h"
#include "programs/host/VELHostProgram.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSocketNotifier>
#include <QStyle>
#include <QVBoxLayout>

#include <filesystem>
#include <iostream>
#include <optional>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace velora {

namespace {

// The wait cursor of the foundation shown as Qt's override cursor.
class TQtScreenCursor final : public ITesselScreenCursor {
public:
  TCursor GetCursor() const override { return FCursor; }
  void SetCursor(TCursor ACursor) override {
    if (QGuiApplication::instance() == nullptr) {
      FCursor = ACursor;
      return;
    }
    // FDepth counts the overrides set by this object and stays at 0 or 1. A first wait cursor sets
    // one override and FDepth becomes 1, a second request adds none, and crDefault removes the one
    // and returns to 0. A cursor other than crDefault is shown as the wait cursor, whichever it
    // is.
    if (ACursor == crDefault) {
      while (QGuiApplication::overrideCursor() != nullptr && FDepth > 0) {
        QGuiApplication::restoreOverrideCursor();
        --FDepth;
      }
    } else if (FDepth == 0) {
      QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
      ++FDepth;
    }
    FCursor = ACursor;
  }

private:
  TCursor FCursor = crDefault;
  int FDepth = 0;
};

// One object for the whole run: SetScreenCursor is handed its address, which has to stay valid
// after the calling scope ends.
TQtScreenCursor& ScreenCursor() {
  static TQtScreenCursor Cursor;
  return Cursor;
}

// Start and stop run under the wait cursor.
class TWaitCursorScope {
public:
  TWaitCursorScope() {
    // Installed before Start, so that the wait cursor is shown through Qt; the destructor goes the
    // other way round and puts the former object back only after Stop.
    FOld = SetScreenCursor(&ScreenCursor());
    WaitCursor().Start();
  }
  ~TWaitCursorScope() {
    WaitCursor().Stop();
    SetScreenCursor(FOld);
  }
  TWaitCursorScope(const TWaitCursorScope&) = delete;
  TWaitCursorScope& operator=(const TWaitCursorScope&) = delete;

private:
  ITesselScreenCursor* FOld = nullptr;
};

QLabel* MakeLabel(QWidget* AParent, const char* AName, UStringView AText, bool ABold = false) {
  auto* Label = new QLabel(ToQString(AText), AParent);
  Label->setObjectName(QString::fromLatin1(AName));
  Label->setTextFormat(Qt::PlainText);
  if (ABold) {
    QFont Font = Label->font();
    Font.setBold(true);
    Label->setFont(Font);
  }
  return Label;
}

QPushButton* MakeButton(QWidget* AParent, const char* AName, UStringView ACaption) {
  auto* Button = new QPushButton(ToQString(ACaption), AParent);
  Button->setObjectName(QString::fromLatin1(AName));
  // Push buttons in a dialog are auto-default in Qt; without this the Enter key could press one,
  // and so start or stop the server.
  Button->setAutoDefault(false);
  Button->setMinimumWidth(100);
  return Button;
}

} // namespace

UString ServerStatusText(bool AStarted) {
  // Fixed words, not resource strings: no language file replaces them.
  return AStarted ? UString(u"Server wird ausgef\u00FChrt")
                  : UString(u"Server wird nicht ausgef\u00FChrt");
}

TMainForm::TMainForm(TVELServiceHost& AHost, QWidget* AParent) : TTesselForm(AParent), FHost(AHost) {
  setObjectName(QStringLiteral("MainForm"));
  setWindowTitle(QStringLiteral("velora Server (Debug-Version)"));
  SetBorderStyle(TFormBorderStyle::bsDialog);
  resize(418, 222);

  auto* FormLayout = new QVBoxLayout(this);
  FormLayout->setContentsMargins(8, 8, 8, 0);
  FormLayout->setSpacing(0);

  GroupBox = new QGroupBox(this);
  GroupBox->setObjectName(QStringLiteral("GroupBox"));
  auto* Grid = new QGridLayout(GroupBox);
  Grid->setContentsMargins(12, 12, 12, 12);
  Grid->setHorizontalSpacing(16);
  FormHeaderImage = new QLabel(GroupBox);
  FormHeaderImage->setObjectName(QStringLiteral("FormHeaderImage"));
  FormHeaderImage->setFixedSize(48, 48);
  // The style's icon may be smaller than the image: scaled up, not left small.
  QPixmap Picture = style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(48, 48);
  if (!Picture.isNull() && Picture.width() < 48) {
    Picture = Picture.scaled(48, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  FormHeaderImage->setPixmap(Picture);
  Grid->addWidget(FormHeaderImage, 0, 0, 3, 1, Qt::AlignTop);
  ProductNameLabel = MakeLabel(GroupBox, "ProductNameLabel", u"velora Server", true);
  VersionLabel = MakeLabel(GroupBox, "VersionLabel", u"Version %s");
  CopyrightLabel = MakeLabel(GroupBox, "CopyrightLabel", u"%s");
  StatusCaptionLabel = MakeLabel(GroupBox, "StatusCaptionLabel", u"Status", true);
  StatusLabel = MakeLabel(GroupBox, "StatusLabel", u"Unbekannt");
  Grid->addWidget(ProductNameLabel, 0, 1);
  Grid->addWidget(VersionLabel, 1, 1);
  Grid->addWidget(CopyrightLabel, 2, 1);
  Grid->setRowMinimumHeight(3, 12);
  Grid->addWidget(StatusCaptionLabel, 4, 1);
  Grid->addWidget(StatusLabel, 5, 1);
  Grid->setColumnStretch(1, 1);
  Grid->setRowStretch(6, 1);
  FormLayout->addWidget(GroupBox, 1);

  ButtonPanel = new QWidget(this);
  ButtonPanel->setObjectName(QStringLiteral("ButtonPanel"));
  ButtonPanel->setFixedHeight(44);
  auto* Buttons = new QHBoxLayout(ButtonPanel);
  Buttons->setContentsMargins(0, 8, 0, 8);
  StartServerButton = MakeButton(ButtonPanel, "StartServerButton", u"Server starten");
  StopServerButton = MakeButton(ButtonPanel, "StopServerButton", u"Server stoppen");
  CloseButton = MakeButton(ButtonPanel, "CloseButton", u"Beenden");
  Buttons->addWidget(StartServerButton);
  Buttons->addWidget(StopServerButton);
  Buttons->addStretch(1);
  Buttons->addWidget(CloseButton);
  FormLayout->addWidget(ButtonPanel);

  connect(StartServerButton, &QPushButton::clicked, this, [this] { StartServerButtonClick(); });
  connect(StopServerButton, &QPushButton::clicked, this, [this] { StopServerButtonClick(); });
  connect(CloseButton, &QPushButton::clicked, this, [this] { close(); });

  TranslateComponent(this);
}

TMainForm::~TMainForm() {
  // The log handler holds a pointer to this form, so it has to go before the form does. A form
  // that was never shown installed none and leaves the manager's handler alone.
  if (FShownOnce) {
    LogManager().SetOnError({});
  }
  // The host is stopped by its owner; a form that was never closed stops it here.
  StopHost();
}

void TMainForm::showEvent(QShowEvent* AnEvent) {
  TTesselForm::showEvent(AnEvent);
  if (!FShownOnce) {
    FShownOnce = true;
    // The handler runs on the logging thread; the box belongs to this one.
    // The destructor's reset waits for a running handler (the manager's lock).
    LogManager().SetOnError(
        [this](TTesselAbstractLog& Sender, const Exception& E) { LogFolderErrorHandler(Sender, E); });
  }
  ShowFileVersion();
  UpdateServerStatus();
}

void TMainForm::ShowFileVersion() {
  const TTesselFileVersion Version;
  VersionLabel->setText(ToQString(Format(u"Version %s", {Version.ProductVersion()})));
  CopyrightLabel->setText(ToQString(Format(u"%s", {Version.LegalCopyright()})));
}

void TMainForm::UpdateServerStatus() {
  // The daemon is asked, not the host's own flag, so the window tells whether the daemon itself is
  // active. Exactly one of the two buttons is enabled afterwards.
  const bool Active = FHost.Daemon().IsActive();
  StatusLabel->setText(ToQString(ServerStatusText(Active)));
  StartServerButton->setEnabled(!Active);
  StopServerButton->setEnabled(Active);
}

void TMainForm::StartServerButtonClick() {
  try {
    // Declared inside the try block: it is gone before a catch block runs, so the error box
    // appears after the wait cursor has ended.
    const TWaitCursorScope Waiting;
    FHost.Start();
  } catch (const Exception& E) {
    // A refusal names its cause; the status stays as it was.
    ShowErrorBox(E.Message(), TTesselMsgBoxParent::mbpActiveWindow);
    return;
  } catch (const std::exception& E) {
    ShowErrorBox(FromUtf8(E.what()), TTesselMsgBoxParent::mbpActiveWindow);
    return;
  }
  UpdateServerStatus();
}

void TMainForm::StopServerButtonClick() {
  StopHost();
  UpdateServerStatus();
}

// Failures end in a message box and do not leave this method, because it is called from the
// destructor and from event handlers. The host clears its started flag before the steps of its
// stop, so a later call neither repeats the stop nor shows the box twice.
void TMainForm::StopHost() {
  if (!FHost.Started()) {
    return;
  }
  try {
    const TWaitCursorScope Waiting;
    FHost.Stop();
  } catch (const Exception& E) {
    ShowErrorBox(E.Message(), TTesselMsgBoxParent::mbpActiveWindow);
  } catch (const std::exception& E) {
    ShowErrorBox(FromUtf8(E.what()), TTesselMsgBoxParent::mbpActiveWindow);
  }
}

void TMainForm::LogFolderErrorHandler(TTesselAbstractLog& Sender, const Exception&) {
  const auto* TextLog = dynamic_cast<const TTesselTextLog*>(&Sender);
  if (TextLog == nullptr) {
    return;
  }
  const UString Message = Format(LoadResString(SLogFolderMissing), {TextLog->FileName()});
  // Queued on the form, the box opens in the form's thread and the logging thread does not wait
  // for it. The message is captured by value, since this method has returned by then, and Qt drops
  // the call when the form is gone.
  QMetaObject::invokeMethod(
      this, [Message] { ShowErrorBox(Message, TTesselMsgBoxParent::mbpActiveWindow); },
      Qt::QueuedConnection);
}

void TMainForm::closeEvent(QCloseEvent* AnEvent) {
  // The whole stop, so that nothing accepted is lost.
  StopHost();
  UpdateServerStatus();
  TTesselForm::closeEvent(AnEvent);
}

void TMainForm::done(int AResult) {
  // Escape ends the dialog without a close event.
  StopHost();
  UpdateServerStatus();
  TTesselForm::done(AResult);
}

// --- The program ------------------------------------------------------------------------

int RunServerWindowProgram(int argc, char** argv) {
  // The program name is left out: argc 3 gives two arguments. With argc 0 there is no name, and
  // adding 1 would put the start behind the end.
  std::vector<std::string_view> Arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const TVELHostArguments Parsed = ParseHostArguments(Arguments);
  // Answered before the QApplication exists, so that such a command works without a display.
  if (Parsed.Command != TVELHostCommand::hcRun) {
    return AnswerHostArguments(Parsed, std::cout, std::cerr);
  }
  if (!Parsed.PidFile.empty()) {
    // The window is no service: nobody controls it through a pid file.
    TVELHostArguments Bad = Parsed;
    Bad.Command = TVELHostCommand::hcBadArguments;
    Bad.Argument = "--pid-file";
    return AnswerHostArguments(Bad, std::cout, std::cerr);
  }
  try {
    // Before any thread: SIGTERM and SIGINT close the window instead of
    // ending the process on the spot.
    TVELStopSignals Signals;
    QApplication Application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VELORA Server"));
    ConfigureHostLogs();
    TVELServiceHostOptions Options;
    Options.Paths = InstallationPaths();
    // The server's program gives the language file and the time stamp.
    const std::filesystem::path Self(platform::ExecutablePath());
    // For a window program in /opt/velora this is /opt/velora/veloraServer; when that file does
    // not exist, the window's own executable is used.
    const std::filesystem::path Server = Self.parent_path() / "veloraServer";
    Options.ProgramPath = FromUtf8(std::filesystem::exists(Server) ? Server.string() : Self.string());
    Options.DiscoveryPort = Parsed.DiscoveryPort;
    TVELServiceHost Host(std::move(Options));
    int Result = 0;
    {
      TMainForm Form(Host);
      SetMainForm(&Form);
      QSocketNotifier Stop(Signals.Handle(), QSocketNotifier::Read);
      QObject::connect(&Stop, &QSocketNotifier::activated, &Form, [&] {
        // A socket notifier fires again as long as its handle is readable, so the signal is taken
        // up before the window closes.
        Signals.Wait(0);
        Form.close();
      });
      // The finished signal comes from the base class's done, which TMainForm calls after
      // StopHost, so the event loop ends with the server already stopped.
      QObject::connect(&Form, &QDialog::finished, &Application, &QApplication::quit);
      Form.show();
      Result = QApplication::exec();
      SetMainForm(nullptr);
    }
    Host.Stop();
    return Result;
  } catch (const Exception& E) {
    std::cerr << ToUtf8(E.Message()) << '\n';
    // Reached also when the host cannot be constructed, for example because the program file
    // cannot be read. A start refused after a click on the button does not come here, as the form
    // shows it.
    return VELExitStartFailed;
  } catch (const std::exception& E) {
    std::cerr << E.what() << '\n';
    return VELExitStartFailed;
  }
}

} // namespace velora
