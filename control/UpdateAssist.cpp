/*
 * Runs the update wizard, a modal dialog with the pages welcome, download, ready and error.
 * `ExecuteUpdateAssistant` builds the form and asks its `TTesselUpdateManager` for an update
 * before any window shows. "Weiter" then starts the download on the manager's worker thread, whose
 * progress and result come back on the GUI thread and choose the next page. "Starten" hands the
 * stored setup over, and only success there accepts the dialog. The current page decides which
 * buttons work, `FUserAbort` makes a late result count as aborted, and `done` ends the worker
 * before the dialog closes.
 */
#include "control/UpdateAssist.h"

#include "foundation/TesselExceptions.h"
#include "gui/TesselMsgBox.h"
#include "gui/TesselPanel.h"
#include "gui/TesselQtI18n.h"
#include "gui/TesselQtText.h"
#include "server/VELPaths.h"
#include "server/VELServerConfiguration.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <utility>

namespace velora {

namespace {

// A local static, so the hook is constructed at its first use, whatever the initialisation order
// of other files. The reference lets `SetUpdateAssistCreateHook` replace the stored hook in place.
TUpdateAssistCreateHook& CreateHook() {
  static TUpdateAssistCreateHook Hook;
  return Hook;
}

QLabel* AddText(QWidget* APage, QVBoxLayout* ALayout, const char* AName, UStringView AText) {
  auto* Label = new QLabel(ToQString(AText), APage);
  Label->setObjectName(QString::fromLatin1(AName));
  // Plain text keeps Qt from reading markup into a text. This matters for `lblErrorMessage`, whose
  // text comes from exceptions and may contain "<" or "&".
  Label->setTextFormat(Qt::PlainText);
  Label->setWordWrap(true);
  ALayout->addWidget(Label);
  return Label;
}

QPushButton* AddButton(QWidget* AParent, QHBoxLayout* ALayout, const char* AName,
                       UStringView ACaption) {
  auto* Button = new QPushButton(ToQString(ACaption), AParent);
  Button->setObjectName(QString::fromLatin1(AName));
  // Push buttons in a QDialog are auto-default otherwise, and Enter could then press one of them
  // unintentionally.
  Button->setAutoDefault(false);
  Button->setMinimumWidth(85);
  ALayout->addWidget(Button);
  return Button;
}

} // namespace

// Builds the pages first, then the signals, then the manager. `PageControl` must exist before the
// first `AddPage`, which uses it as parent. The signals are connected only after the pages are
// added, so `PageControlChange` doesn't run while `NavigationPanel` and its buttons are still
// missing.
TUpdateAssistForm::TUpdateAssistForm(QWidget* AParent) : TTesselForm(AParent) {
  setObjectName(QStringLiteral("UpdateAssistForm"));
  setWindowTitle(ToQString(u"Velora Update-Assistent"));
  SetBorderStyle(TFormBorderStyle::bsDialog);
  resize(500, 363);

  auto* FormLayout = new QVBoxLayout(this);
  FormLayout->setContentsMargins(0, 0, 0, 0);
  FormLayout->setSpacing(0);

  // The pages show one at a time, without tabs.
  PageControl = new QStackedWidget(this);
  PageControl->setObjectName(QStringLiteral("PageControl"));
  FormLayout->addWidget(PageControl, 1);

  QVBoxLayout* Welcome = nullptr;
  WelcomeTabSheet = AddPage("WelcomeTabSheet", u"Update verf\u00FCgbar", QStyle::SP_MessageBoxInformation, Welcome);
  AddText(WelcomeTabSheet, Welcome, "WelcomeLabel",
          u"Eine neue Version des Velora Server steht zum Download bereit. Dieser Assistent hilft "
          u"Ihnen dabei, das Update herunterzuladen und auszuf\u00FChren.");
  AddText(WelcomeTabSheet, Welcome, "WelcomeContinueLabel",
          u"Klicken Sie auf \"Weiter\", um fortzufahren.");
  Welcome->addStretch(1);

  QVBoxLayout* Download = nullptr;
  DownloadTabSheet = AddPage("DownloadTabSheet", u"Update wird geladen", QStyle::SP_ArrowDown, Download);
  AddText(DownloadTabSheet, Download, "DownloadLabel",
          u"Bitte warten Sie, w\u00E4hrend das Update f\u00FCr den Velora Server heruntergeladen "
          u"wird.");
  Download->addSpacing(12);
  ProgressLabel = AddText(DownloadTabSheet, Download, "ProgressLabel",
                          LoadResString(SUpdateProgressConnecting));
  ProgressBar = new QProgressBar(DownloadTabSheet);
  ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
  ProgressBar->setTextVisible(false);
  ProgressBar->setRange(0, 100);
  ProgressBar->setValue(0);
  ProgressBar->setFixedHeight(18);
  ProgressBar->setStyleSheet(
      QStringLiteral("QProgressBar { border: 1px solid #808080; background: white; }"
                     "QProgressBar::chunk { background-color: #00A000; }"));
  Download->addWidget(ProgressBar);
  Download->addStretch(1);

  QVBoxLayout* Ready = nullptr;
  ReadyTabSheet = AddPage("ReadyTabSheet", u"Update bereit", QStyle::SP_DialogApplyButton, Ready);
  AddText(ReadyTabSheet, Ready, "ReadyLabel",
          u"Das Update f\u00FCr den Velora Server wurde erfolgreich heruntergeladen und kann nun "
          u"gestartet werden.");
  AddText(ReadyTabSheet, Ready, "ReadyStartLabel", u"Klicken Sie auf \"Starten\".");
  Ready->addStretch(1);

  QVBoxLayout* Error = nullptr;
  ErrorTabSheet = AddPage("ErrorTabSheet", u"Fehler", QStyle::SP_MessageBoxCritical, Error);
  AddText(ErrorTabSheet, Error, "ErrorLabel",
          u"Beim Herunterladen des Updates f\u00FCr den Velora Server trat der folgende Fehler auf:");
  lblErrorMessage = AddText(ErrorTabSheet, Error, "lblErrorMessage", u"");
  QFont Bold = lblErrorMessage->font();
  Bold.setBold(true);
  lblErrorMessage->setFont(Bold);
  AddText(ErrorTabSheet, Error, "ErrorCancelLabel", u"Klicken Sie auf \"Abbrechen\".");
  Error->addStretch(1);

  NavigationPanel = new TTesselPanel(this);
  NavigationPanel->setObjectName(QStringLiteral("NavigationPanel"));
  NavigationPanel->setFixedHeight(45);
  auto* Buttons = new QHBoxLayout(NavigationPanel);
  Buttons->setContentsMargins(8, 8, 8, 8);
  Buttons->addStretch(1);
  BackButton = AddButton(NavigationPanel, Buttons, "BackButton", u"< &Zur\u00FCck");
  ForewardButton = AddButton(NavigationPanel, Buttons, "ForewardButton", u"&Weiter >");
  StartButton = AddButton(NavigationPanel, Buttons, "StartButton", u"&Starten");
  Buttons->addSpacing(8);
  CancelButton = AddButton(NavigationPanel, Buttons, "CancelButton", u"Abbrechen");
  FormLayout->addWidget(NavigationPanel);

  NoUpdateAvailableMsgBox = new TTesselMsgBox(this);
  NoUpdateAvailableMsgBox->setObjectName(QStringLiteral("NoUpdateAvailableMsgBox"));
  NoUpdateAvailableMsgBox->SetCaption(u"Velora Server");
  NoUpdateAvailableMsgBox->SetButtons(TTesselMsgBoxBtns::mbbOK);
  NoUpdateAvailableMsgBox->SetIcon(TTesselMsgBoxIcon::mbiInformation);
  NoUpdateAvailableMsgBox->MsgText().SetText(
      u"Es ist keine aktualisierte Version des Velora Server verf\u00FCgbar.");

  AskUserAbortMsgBox = new TTesselMsgBox(this);
  AskUserAbortMsgBox->setObjectName(QStringLiteral("AskUserAbortMsgBox"));
  AskUserAbortMsgBox->SetCaption(u"Best\u00E4tigen");
  AskUserAbortMsgBox->SetButtons(TTesselMsgBoxBtns::mbbYesNo);
  AskUserAbortMsgBox->SetDefaultButton(2);
  AskUserAbortMsgBox->SetIcon(TTesselMsgBoxIcon::mbiQuestion);
  AskUserAbortMsgBox->MsgText().SetText(u"M\u00F6chten Sie den Asisstenten vorzeitig schlie\u00DFen?");

  connect(ForewardButton, &QPushButton::clicked, this, [this] { ForewardButtonClick(); });
  connect(StartButton, &QPushButton::clicked, this, [this] { StartButtonClick(); });
  connect(CancelButton, &QPushButton::clicked, this, [this] { CancelButtonClick(); });
  connect(PageControl, &QStackedWidget::currentChanged, this, [this] { PageControlChange(); });

  // FormCreate.
  FUpdateManager = std::make_unique<TTesselUpdateManager>(UpdateProductID);
  // Empty when the installation names none: the manager then compares with
  // the build's version.
  FUpdateManager->SetProductVersion(InstallationPaths().ServerProductVersion);
  FUpdateManager->SetUpdateURL(GetUpdateInfoURL());
  // The callback may touch widgets because the manager delivers a worker's reports on the GUI
  // thread. It holds a bare `this`, which stays valid because the destructor destroys the manager
  // before the widgets go.
  FUpdateManager->SetOnDownloadProgress(
      [this](TTesselUpdateManager&, std::int64_t ATotal, std::int64_t ATransferred, bool& AUserAbort) {
        DownloadProgress(ATotal, ATransferred, AUserAbort);
      });
  PageControl->setCurrentWidget(WelcomeTabSheet);
  FUserAbort = false;
  // Needed although `currentChanged` is connected: a QStackedWidget makes its first page current
  // by itself, so selecting the welcome page above changes nothing and emits no signal.
  UpdateButtons();

  // Every form shows the loaded translation of its texts.
  TranslateComponent(this);
}

TUpdateAssistForm::~TUpdateAssistForm() {
  // The manager's destruction cancels and waits; its queued reports are dropped.
  FUpdateManager.reset();
}

// Creates a page with a coloured header and appends it to `PageControl`. `ABody` receives the
// layout for the caller's texts and is owned by the page's layout. Object names derive from
// `AName`: "ReadyTabSheet" gives "ReadyTabSheetHeader", "ReadyTabSheetTitle" and
// "ReadyTabSheetImage". `AnIcon` is a `QStyle::StandardPixmap` passed as an int.
QWidget* TUpdateAssistForm::AddPage(const char* AName, UStringView ATitle, int AnIcon,
                                    QVBoxLayout*& ABody) {
  auto* Page = new QWidget(PageControl);
  Page->setObjectName(QString::fromLatin1(AName));
  auto* PageLayout = new QVBoxLayout(Page);
  PageLayout->setContentsMargins(0, 0, 0, 12);
  PageLayout->setSpacing(0);

  auto* Header = new TTesselPanel(Page);
  Header->setObjectName(QString::fromLatin1(AName) + QStringLiteral("Header"));
  Header->setFixedHeight(60);
  Header->Gradient().SetColorBegin(clBlue);
  Header->Gradient().SetColorEnd(clNavy);
  Header->Gradient().SetStyle(TTesselGradientStyle::gsLinearH);
  Header->Gradient().SetEnabled(true);
  auto* HeaderLayout = new QHBoxLayout(Header);
  HeaderLayout->setContentsMargins(16, 8, 16, 8);
  auto* Title = new QLabel(ToQString(ATitle), Header);
  Title->setObjectName(QString::fromLatin1(AName) + QStringLiteral("Title"));
  Title->setTextFormat(Qt::PlainText);
  QFont TitleFont = Title->font();
  TitleFont.setBold(true);
  TitleFont.setPointSizeF(TitleFont.pointSizeF() * 1.4);
  Title->setFont(TitleFont);
  Title->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
  HeaderLayout->addWidget(Title, 1);
  auto* Icon = new QLabel(Header);
  Icon->setObjectName(QString::fromLatin1(AName) + QStringLiteral("Image"));
  Icon->setPixmap(style()->standardIcon(static_cast<QStyle::StandardPixmap>(AnIcon)).pixmap(32, 32));
  Icon->setStyleSheet(QStringLiteral("background: transparent;"));
  HeaderLayout->addWidget(Icon);
  PageLayout->addWidget(Header);

  // The texts below the header, indented.
  ABody = new QVBoxLayout();
  ABody->setContentsMargins(24, 16, 24, 0);
  ABody->setSpacing(10);
  PageLayout->addLayout(ABody, 1);
  PageControl->addWidget(Page);
  return Page;
}

void TUpdateAssistForm::PageControlChange() { UpdateButtons(); }

// Derives the button states from the current page alone, so calling it again does no harm. While
// downloading and on the error page, only "Abbrechen" is enabled.
void TUpdateAssistForm::UpdateButtons() {
  QWidget* Page = PageControl->currentWidget();
  BackButton->setEnabled(false);
  ForewardButton->setEnabled(Page == WelcomeTabSheet);
  StartButton->setEnabled(Page == ReadyTabSheet);
  CancelButton->setEnabled(true);
}

void TUpdateAssistForm::ForewardButtonClick() {
  // Changing the page first disables "Weiter" through `PageControlChange`, so a second click can't
  // ask for another download.
  PageControl->setCurrentWidget(DownloadTabSheet);
  ProgressLabel->setText(ToQString(LoadResString(SUpdateProgressConnecting)));
  ProgressBar->setRange(0, 100);
  ProgressBar->setValue(0);
  // Catches only failures to start the download. An exception raised on the worker arrives in
  // `DownloadDone` as an `exception_ptr`.
  try {
    FUpdateManager->BeginDownloadUpdate(
        [this](TTesselUpdateManager&, bool AResult, std::exception_ptr AnError) {
          DownloadDone(AResult, AnError);
        });
  } catch (const ETesselException& E) {
    ShowError(E.Message());
  } catch (const std::exception& E) {
    ShowError(FromUtf8(E.what()));
  }
}

void TUpdateAssistForm::DownloadProgress(std::int64_t TotalFileSize,
                                         std::int64_t TotalBytesTransferred, bool& AUserAbort) {
  // QProgressBar counts in int, so larger byte counts are cut to 2147483647: a total of 3000000000
  // becomes that maximum. A total of 0 or less gives the range 0 to 0, which Qt shows as a busy
  // bar.
  constexpr std::int64_t Most = std::numeric_limits<int>::max();
  // The range must precede the value, because QProgressBar ignores a value outside its range. With
  // 1250000 of 5000000 bytes, the value would be dropped while the range still ends at 100; set in
  // this order, the bar stands at a quarter.
  ProgressBar->setRange(0, static_cast<int>(std::clamp<std::int64_t>(TotalFileSize, 0, Most)));
  ProgressBar->setValue(static_cast<int>(std::clamp<std::int64_t>(TotalBytesTransferred, 0, Most)));
  ProgressLabel->setText(ToQString(LoadResString(SUpdateProgressDownload)));
  AUserAbort = FUserAbort;
}

// Chooses the page for the end of a download. An exception shows its own message; success leads to
// the ready page unless the user has cancelled meanwhile; a false result without an exception
// means cancelled and shows the abort text.
void TUpdateAssistForm::DownloadDone(bool AResult, const std::exception_ptr& AnError) {
  if (AnError) {
    try {
      // Rethrowing is the way to get at the type behind an `exception_ptr`. The last handler takes
      // whatever is left, so nothing escapes into Qt's event loop.
      std::rethrow_exception(AnError);
    } catch (const ETesselException& E) {
      ShowError(E.Message());
    } catch (const std::exception& E) {
      ShowError(FromUtf8(E.what()));
    } catch (...) {
      ShowError(LoadResString(SUpdateDownloadAborted));
    }
  } else if (AResult && !FUserAbort) {
    PageControl->setCurrentWidget(ReadyTabSheet);
  } else {
    ShowError(LoadResString(SUpdateDownloadAborted));
  }
}

void TUpdateAssistForm::ShowError(const UString& AMessage) {
  lblErrorMessage->setText(ToQString(AMessage));
  PageControl->setCurrentWidget(ErrorTabSheet);
}

void TUpdateAssistForm::StartButtonClick() {
  // The window stays up while the setup is handed over: hiding a modal window
  // would end its run before the result is known.
  if (FUpdateManager->LaunchUpdate()) {
    accept();
  } else {
    ShowError(FUpdateManager->LastLaunchError());
  }
}

void TUpdateAssistForm::CancelButtonClick() {
  if (AskUserAbortMsgBox->Execute() != TTesselMsgBoxResult::mbrYes) {
    return;
  }
  // Set before stopping, so that a success already on its way to `DownloadDone` no longer opens
  // the ready page.
  FUserAbort = true;
  // Asked only after the answer, because the worker keeps downloading during the question and may
  // have finished by then.
  if (FUpdateManager->IsDownloading()) {
    StopDownload();
    ShowError(LoadResString(SUpdateDownloadAborted));
  }
  reject();
}

// Blocks the GUI thread until the worker has ended. A cancelled download stops at its next
// progress report, so this can take a moment. The wait also runs when no download is reported as
// running, since the worker may still be finishing.
void TUpdateAssistForm::StopDownload() {
  if (FUpdateManager->IsDownloading()) {
    FUpdateManager->CancelDownload();
  }
  FUpdateManager->WaitForDownload();
}

// QDialog's `accept()` and `reject()` both end here, including the `reject()` of Escape or the
// title bar's close button. Stopping the download here therefore covers these ways out, not just
// "Abbrechen".
void TUpdateAssistForm::done(int AResult) {
  StopDownload();
  TTesselForm::done(AResult);
}

// Loads the server options anew at each call and uses only their language: "en" gives the English
// information, any other the German one. The form asks once, in its constructor, so a later change
// of language doesn't affect an open assistant.
UString GetUpdateInfoURL() {
  const TTesselDataPtr<TVELServerOptions> Options = LoadServerOptions(InstallationPaths());
  return UpdateInfoURL(Options->Language());
}

// Returns true only when the dialog was accepted, that is, after the setup was handed over. The
// check runs on the calling thread before the dialog shows, and its ETesselUpdateError passes to
// the caller. The "no update" message also appears when the information describes another product.
bool ExecuteUpdateAssistant() {
  auto Form = std::make_unique<TUpdateAssistForm>();
  // Runs before the check, so a hook can still change the manager's settings, such as its URL or
  // public key.
  if (CreateHook()) {
    CreateHook()(*Form);
  }
  if (Form->UpdateManager().CheckForUpdate()) {
    return Form->exec() == QDialog::Accepted;
  }
  Form->NoUpdateAvailableMsgBox->Execute();
  return false;
}

// Returns the previous hook, so a caller can put it back afterwards. An empty hook switches the
// call in `ExecuteUpdateAssistant` off.
TUpdateAssistCreateHook SetUpdateAssistCreateHook(TUpdateAssistCreateHook AHook) {
  return std::exchange(CreateHook(), std::move(AHook));
}

} // namespace velora
