/*
 * Builds and runs a tabbed Qt dialog that shows and edits a server's settings and controls its
 * Windows-style service. BuildControls creates the widgets, FormCreate fills in captions and
 * service state, and the first showEvent runs FormShow, which copies the configuration into the
 * controls. Nothing goes back until OK: OkButtonClick validates the entries, moves them into the
 * configuration and options objects of FContext, and then saves, restarting the service around the
 * write when it is running. Button work that can throw runs inside Guarded, which turns exceptions
 * into message boxes.
 */
#include "control/MainForm.h"

#include "control/HelperSave.h"
#include "control/TesselFileLaunch.h"
#include "control/TesselFolderBrowser.h"
#include "control/helper/VELConfigurationHelper.h"
#include "foundation/TesselFormat.h"
#include "foundation/TesselI18n.h"
#include "foundation/TesselSystemInfo.h"
#include "gui/TesselMsgBox.h"
#include "gui/TesselPanel.h"
#include "gui/TesselQtI18n.h"
#include "gui/TesselQtText.h"
#include "platform/VersionData.h"
#include "platform/Win32Errors.h"
#include "server/VELServerConfiguration.h"

#if __has_include("control/UpdateAssist.h")
#include "control/UpdateAssist.h"
// Defined only when the update header is found at compile time; CheckForUpdateButtonClick tests it
// to choose between running the assistant and saying that updates are unavailable.
#define VELORA_HAS_UPDATE_ASSISTANT 1
#endif

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <filesystem>
#include <string>

#ifndef VELORA_MANUAL_URL
// A build may define its own address beforehand; this value is only the fallback. VELManualURL
// turns it into a UString, and FContext.ManualURL overrides it at run time when it is not empty.
#define VELORA_MANUAL_URL "https://www.haldensystems.example/velora6/manual/"
#endif

namespace velora {

namespace {

// The Win32 error number for a service that is not installed. OkButtonClick treats this one
// failure as a normal case, through IsMissingService, and passes other service errors on.
constexpr std::uint32_t ErrorServiceDoesNotExist = 1060;

// The hook lives in a function-local static, so it is built on first use and shared by each form
// in the process. Returning a reference lets SetFileDialogHook assign to it and
// SelectHFMFileButtonClick both test and call it.
TMainForm::TFileDialogHook& FileDialogHook() {
  static TMainForm::TFileDialogHook Hook;
  return Hook;
}

QString Q(UStringView AText) {
  return ToQString(AText);
}

// A null AName leaves the label without an object name. The parent given here owns the label, so
// callers may ignore the pointer once the label is in a layout.
QLabel* NewLabel(QWidget* AParent, const char* AName, const QString& AText) {
  auto* Label = new QLabel(AText, AParent);
  if (AName != nullptr) {
    Label->setObjectName(QString::fromLatin1(AName));
  }
  return Label;
}

// The icon of a tab beside its explanatory text.
QWidget* NewInfo(QWidget* AParent, const char* AName, int AImage, const QString& AText) {
  // The row widget is returned as one unit for the page's layout, but only the text label gets
  // AName. The stretch of 1 on the text gives it the remaining width, so that it can wrap while
  // the icon keeps its 16 by 16 size.
  auto* Row = new QWidget(AParent);
  auto* Layout = new QHBoxLayout(Row);
  Layout->setContentsMargins(0, 0, 0, 0);
  auto* Image = new QLabel(Row);
  Image->setPixmap(ProgramImage(AImage).pixmap(16, 16));
  Image->setAlignment(Qt::AlignTop);
  Layout->addWidget(Image);
  QLabel* Info = NewLabel(Row, AName, AText);
  Info->setWordWrap(true);
  Layout->addWidget(Info, 1);
  return Row;
}

// The build's product version, "6.0.173.0".
UString BuildVersion() {
  const platform::TVersionData& Data = platform::ProgramVersionData();
  UString Result;
  for (int I = 0; I < 4; ++I) {
    if (I > 0) {
      Result.push_back(u'.');
    }
    Result += FromUtf8(std::to_string(Data.ProductVersion[I]));
  }
  return Result;
}

bool IsMissingService(const ETesselServiceManagerError& AnError) {
  return AnError.ErrorCode() == ErrorServiceDoesNotExist;
}

// Used for messages that need no answer, so the result of Execute is dropped. Parenting the box to
// the owner keeps it with the form that reports the problem.
void ShowBox(QWidget* AOwner, UStringView AText) {
  TTesselMsgBox Box(AOwner);
  Box.SetParent(TTesselMsgBoxParent::mbpOwner);
  Box.SetCaption(u"Velora Server");
  Box.SetIcon(TTesselMsgBoxIcon::mbiError);
  Box.MsgText().SetText(AText);
  Box.Execute();
}

// Yes or No, No the default.
bool AskYesNo(QWidget* AOwner, UStringView AText) {
  TTesselMsgBox Box(AOwner);
  Box.SetParent(TTesselMsgBoxParent::mbpOwner);
  Box.SetCaption(u"Velora Server");
  Box.SetIcon(TTesselMsgBoxIcon::mbiQuestion);
  Box.SetButtons(TTesselMsgBoxBtns::mbbYesNo);
  // Buttons are counted from 1, so 2 is No in a Yes/No box: pressing Enter without reading does
  // not confirm.
  Box.SetDefaultButton(2);
  Box.MsgText().SetText(AText);
  // Only an explicit Yes returns true; each other result of the box counts as No, so callers can
  // treat false as "change nothing".
  return Box.Execute() == TTesselMsgBoxResult::mbrYes;
}

} // namespace

// The view points into a static string made on the first call, so it stays valid until the process
// ends and callers need not copy it.
UStringView VELManualURL() noexcept {
  static const UString URL = FromUtf8(VELORA_MANUAL_URL);
  return URL;
}

// Replaces the hook for the whole process, not for one form. Passing an empty function brings back
// the real file dialog, because SelectHFMFileButtonClick tests the hook before using it.
void TMainForm::SetFileDialogHook(TFileDialogHook AHook) {
  FileDialogHook() = std::move(AHook);
}

// FContext.Configuration and FContext.Options are dereferenced later without a null check, so both
// must be set and must outlive the form. BuildControls has to run before DoCreate, since
// FormCreate and AfterTranslate use the widgets and the pattern texts it creates.
TMainForm::TMainForm(TMainFormContext AContext, QWidget* AParent)
    : TAbstractForm(AParent), FContext(std::move(AContext)) {
  if (FContext.ManualURL.empty()) {
    FContext.ManualURL = UString(VELManualURL());
  }
  setObjectName(QStringLiteral("MainForm"));
  BuildControls();
  DoCreate();
}

TMainForm::~TMainForm() = default;

// Creates the widgets page by page and connects the signals last, so no handler can run while part
// of the form is still missing. That matters because UpdateControls reads widgets from several
// tabs at once. Qt's parent chain owns what is created here, so nothing is deleted by hand.
void TMainForm::BuildControls() {
  setWindowTitle(QStringLiteral("Velora Server"));
  SetBorderStyle(TFormBorderStyle::bsDialog);
  setFixedSize(542, 489);

  auto* FormLayout = new QVBoxLayout(this);
  FormLayout->setContentsMargins(0, 0, 0, 0);
  FormLayout->setSpacing(0);

  PageControl = new QTabWidget(this);
  PageControl->setObjectName(QStringLiteral("PageControl"));
  // All eight tabs stay in view: a font wider than Tahoma shortens their
  // captions rather than hiding tabs behind scroll arrows.
  PageControl->setUsesScrollButtons(false);
  PageControl->setElideMode(Qt::ElideRight);
  FormLayout->addWidget(PageControl, 1);

  ButtonPanel = new TTesselPanel(this);
  ButtonPanel->setObjectName(QStringLiteral("ButtonPanel"));
  ButtonPanel->setFixedHeight(41);
  auto* ButtonLayout = new QHBoxLayout(ButtonPanel);
  ButtonLayout->setContentsMargins(8, 8, 8, 8);
  ButtonLayout->addStretch(1);
  OkButton = new QPushButton(QStringLiteral("OK"), ButtonPanel);
  OkButton->setObjectName(QStringLiteral("OkButton"));
  OkButton->setDefault(true);
  OkButton->setAutoDefault(true);
  CancelButton = new QPushButton(QStringLiteral("Abbrechen"), ButtonPanel);
  CancelButton->setObjectName(QStringLiteral("CancelButton"));
  // In a Qt dialog an auto-default button takes over the Enter key while it has the focus. Turning
  // that off here leaves Enter with OK.
  CancelButton->setAutoDefault(false);
  ButtonLayout->addWidget(OkButton);
  ButtonLayout->addWidget(CancelButton);
  FormLayout->addWidget(ButtonPanel);

  // Each page shows its icon beside its text; icons on the tabs as well would
  // leave no room for all eight at the form's width.
  auto NewPage = [this](const char* AName, const QString& ACaption) {
    auto* Page = new QWidget(PageControl);
    Page->setObjectName(QString::fromLatin1(AName));
    PageControl->addTab(Page, ACaption);
    auto* Layout = new QVBoxLayout(Page);
    Layout->setContentsMargins(12, 12, 12, 12);
    return Page;
  };
  // The cast holds only for pages made by NewPage, which gives each of them a QVBoxLayout. A page
  // built with another layout type must not be passed in.
  auto LayoutOf = [](QWidget* APage) {
    return static_cast<QVBoxLayout*>(APage->layout());
  };

  // --- Dienst
  ServiceTabSheet = NewPage("ServiceTabSheet", QStringLiteral("Dienst"));
  {
    QVBoxLayout* L = LayoutOf(ServiceTabSheet);
    AppNameLabel = NewLabel(ServiceTabSheet, "AppNameLabel", QStringLiteral("Velora Server"));
    QFont Big = AppNameLabel->font();
    Big.setBold(true);
    // Scales relative to the current font instead of setting a fixed size: a 10 point font gives a
    // 16 point title.
    Big.setPointSizeF(Big.pointSizeF() * 1.6);
    AppNameLabel->setFont(Big);
    L->addWidget(AppNameLabel);
    // This text is a pattern, not a finished caption. FormCreate keeps it in FVersionFormat before
    // ShowVersionInfo replaces the %s, so the placeholder has to stay in the text.
    VersionLabel = NewLabel(ServiceTabSheet, "VersionLabel", QStringLiteral("Version %s"));
    L->addWidget(VersionLabel);
    CopyrightLabel = NewLabel(ServiceTabSheet, "CopyrightLabel", QStringLiteral("Copyright"));
    L->addWidget(CopyrightLabel);
    L->addSpacing(12);
    auto* NameRow = new QHBoxLayout;
    NameRow->addWidget(
        NewLabel(ServiceTabSheet, "ServiceNameCaptionLabel", QStringLiteral("Dienstname:")));
    ServiceNameLabel = NewLabel(ServiceTabSheet, "ServiceNameLabel", QString());
    NameRow->addWidget(ServiceNameLabel, 1);
    L->addLayout(NameRow);
    auto* StartRow = new QHBoxLayout;
    StartRow->addWidget(
        NewLabel(ServiceTabSheet, "ServiceStartTypeCaptionLabel", QStringLiteral("Starttyp:")));
    ServiceStartTypeComboBox = new QComboBox(ServiceTabSheet);
    ServiceStartTypeComboBox->setObjectName(QStringLiteral("ServiceStartTypeComboBox"));
    // The enum value is stored as item data. UpdateServiceStatus finds the entry by that value and
    // SelectedStartType casts it back, so neither the order nor the caption of the entries carries
    // meaning.
    ServiceStartTypeComboBox->addItem(QStringLiteral("Automatisch"),
                                      static_cast<int>(TTesselServiceStartType::sstAuto));
    ServiceStartTypeComboBox->addItem(QStringLiteral("Manuell"),
                                      static_cast<int>(TTesselServiceStartType::sstManual));
    ServiceStartTypeComboBox->addItem(QStringLiteral("Deaktiviert"),
                                      static_cast<int>(TTesselServiceStartType::sstDisabled));
    // sstUnknown has no entry of its own. It is shown as index -1, where the combo box displays
    // this placeholder.
    ServiceStartTypeComboBox->setPlaceholderText(QStringLiteral("Unbekannt"));
    ServiceStartTypeComboBox->setCurrentIndex(-1);
    StartRow->addWidget(ServiceStartTypeComboBox, 1);
    L->addLayout(StartRow);
    auto* Separator = new QFrame(ServiceTabSheet);
    Separator->setObjectName(QStringLiteral("ServiceBevel"));
    Separator->setFrameShape(QFrame::HLine);
    Separator->setFrameShadow(QFrame::Sunken);
    L->addWidget(Separator);
    auto* StatusRow = new QHBoxLayout;
    StatusRow->addWidget(
        NewLabel(ServiceTabSheet, "ServiceStatusCaptionLabel", QStringLiteral("Dienststatus:")));
    ServiceStatusLabel = NewLabel(ServiceTabSheet, "ServiceStatusLabel", QString());
    StatusRow->addWidget(ServiceStatusLabel, 1);
    L->addLayout(StatusRow);
    auto* ButtonsRow = new QHBoxLayout;
    StartServiceButton = new QPushButton(QStringLiteral("Dienst starten"), ServiceTabSheet);
    StartServiceButton->setObjectName(QStringLiteral("StartServiceButton"));
    StopServiceButton = new QPushButton(QStringLiteral("Dienst stoppen"), ServiceTabSheet);
    StopServiceButton->setObjectName(QStringLiteral("StopServiceButton"));
    ButtonsRow->addWidget(StartServiceButton);
    ButtonsRow->addWidget(StopServiceButton);
    ButtonsRow->addStretch(1);
    L->addLayout(ButtonsRow);
    L->addStretch(1);
  }

  // --- Arbeitsbereich
  DataTabSheet = NewPage("DataTabSheet", QStringLiteral("Arbeitsbereich"));
  {
    QVBoxLayout* L = LayoutOf(DataTabSheet);
    L->addWidget(
        NewInfo(DataTabSheet, "DataInfoLabel", TImagesModule::iiData,
                QStringLiteral("Definieren Sie hier den vollst\u00E4ndigen Pfad des lokalen "
                               "Ordners, in dem alle Velora-Dateien zentral gespeichert "
                               "werden.")));
    L->addWidget(
        NewLabel(DataTabSheet, "DataFolderLabel", QStringLiteral("Pfad des lokalen Datenordners")));
    auto* Row = new QHBoxLayout;
    DataFolderEdit = new QLineEdit(DataTabSheet);
    DataFolderEdit->setObjectName(QStringLiteral("DataFolderEdit"));
    Row->addWidget(DataFolderEdit, 1);
    SelectDataFolderButton =
        new QPushButton(QStringLiteral("Ordner ausw\u00E4hlen..."), DataTabSheet);
    SelectDataFolderButton->setObjectName(QStringLiteral("SelectDataFolderButton"));
    Row->addWidget(SelectDataFolderButton);
    L->addLayout(Row);
    L->addWidget(NewLabel(DataTabSheet, "UserFileLabel", QStringLiteral("Benutzerdaten")));
    UserFileName = new QLineEdit(DataTabSheet);
    UserFileName->setObjectName(QStringLiteral("UserFileName"));
    // For display only: FormShow fills it from the configuration, and OkButtonClick does not write
    // it back.
    UserFileName->setReadOnly(true);
    L->addWidget(UserFileName);
    SensitiveForFileChangesCheckBox =
        new QCheckBox(QStringLiteral("Sensitiv f\u00FCr Datei\u00E4nderungen"), DataTabSheet);
    SensitiveForFileChangesCheckBox->setObjectName(
        QStringLiteral("SensitiveForFileChangesCheckBox"));
    L->addWidget(SensitiveForFileChangesCheckBox);
    L->addStretch(1);
  }

  // --- Backups
  BackupTabSheet = NewPage("BackupTabSheet", QStringLiteral("Backups"));
  {
    QVBoxLayout* L = LayoutOf(BackupTabSheet);
    L->addWidget(NewInfo(
        BackupTabSheet, "BackupInfoLabel", TImagesModule::iiBackup,
        QStringLiteral("Hier k\u00F6nnen Sie angeben, ob eine t\u00E4gliche Sicherungskopie der "
                       "aktuellen Plandatei erstellt werden soll und wann diese Kopien wieder "
                       "gel\u00F6scht werden sollen. Diese Kopie wird mit der ersten \u00C4nderung "
                       "des Tages erstellt. ")));
    SaveBackupCheckBox = new QCheckBox(
        QStringLiteral("T\u00E4glich eine Sicherungskopie anlegen, falls \u00C4nderung vorliegt"),
        BackupTabSheet);
    SaveBackupCheckBox->setObjectName(QStringLiteral("SaveBackupCheckBox"));
    L->addWidget(SaveBackupCheckBox);
    auto* Row = new QHBoxLayout;
    Row->addWidget(NewLabel(
        BackupTabSheet, "RemoveBackupAfterLabel",
        QStringLiteral("Anzahl der Tage nach denen Sicherungskopien gel\u00F6scht werden:")));
    RemoveBackupAfterEdit = new QSpinBox(BackupTabSheet);
    RemoveBackupAfterEdit->setObjectName(QStringLiteral("RemoveBackupAfterEdit"));
    // 0 is allowed here, but ValidateEntries asks for confirmation before accepting it. QSpinBox
    // clamps values set from code to this range as well.
    RemoveBackupAfterEdit->setRange(0, 999);
    RemoveBackupAfterEdit->setKeyboardTracking(true);
    Row->addWidget(RemoveBackupAfterEdit);
    Row->addStretch(1);
    L->addLayout(Row);
    L->addStretch(1);
  }

  // --- Placard
  PlacardTabSheet = NewPage("PlacardTabSheet", QStringLiteral("Placard"));
  {
    QVBoxLayout* L = LayoutOf(PlacardTabSheet);
    L->addWidget(NewInfo(PlacardTabSheet, "PlacardInfoLabel", TImagesModule::iiPlacard,
                         QStringLiteral("Geben Sie hier die Vorlagen an, die das Layout der "
                                        "HTML-Seiten bestimmen, die an den Velora Placard gesendet "
                                        "werden.")));
    auto* HFMGroup = new QGroupBox(QStringLiteral("HTML-Exportformate-Datei"), PlacardTabSheet);
    HFMGroup->setObjectName(QStringLiteral("HFMFileGroupBox"));
    auto* HFMRow = new QHBoxLayout(HFMGroup);
    HFMFileNameEdit = new QLineEdit(HFMGroup);
    HFMFileNameEdit->setObjectName(QStringLiteral("HFMFileNameEdit"));
    HFMRow->addWidget(HFMFileNameEdit, 1);
    SelectHFMFileButton = new QPushButton(QStringLiteral("Datei ausw\u00E4hlen..."), HFMGroup);
    SelectHFMFileButton->setObjectName(QStringLiteral("SelectHFMFileButton"));
    HFMRow->addWidget(SelectHFMFileButton);
    L->addWidget(HFMGroup);
    auto* HTMLGroup = new QGroupBox(QStringLiteral("HTML/CSS-Vorlagen Ordner"), PlacardTabSheet);
    HTMLGroup->setObjectName(QStringLiteral("HTMLFolderGroupBox"));
    auto* HTMLRow = new QHBoxLayout(HTMLGroup);
    HTMLFolderEdit = new QLineEdit(HTMLGroup);
    HTMLFolderEdit->setObjectName(QStringLiteral("HTMLFolderEdit"));
    HTMLRow->addWidget(HTMLFolderEdit, 1);
    SelectHTMLFolderButton = new QPushButton(QStringLiteral("Ordner ausw\u00E4hlen..."), HTMLGroup);
    SelectHTMLFolderButton->setObjectName(QStringLiteral("SelectHTMLFolderButton"));
    HTMLRow->addWidget(SelectHTMLFolderButton);
    L->addWidget(HTMLGroup);
    auto* CSSGroup = new QGroupBox(QStringLiteral("CSS-Datei f\u00FCr Meldungen"), PlacardTabSheet);
    CSSGroup->setObjectName(QStringLiteral("MessageCSSGroupBox"));
    auto* CSSRow = new QHBoxLayout(CSSGroup);
    CSSRow->addWidget(NewLabel(CSSGroup, "MessageCSSLabel", QStringLiteral("URL:")));
    MessageCSSEdit = new QLineEdit(CSSGroup);
    MessageCSSEdit->setObjectName(QStringLiteral("MessageCSSEdit"));
    // The user cannot type here. The text comes from the configuration in FormShow or from
    // ResetCSSUrlButtonClick, and OkButtonClick stores whatever it holds then.
    MessageCSSEdit->setReadOnly(true);
    CSSRow->addWidget(MessageCSSEdit, 1);
    ResetCSSUrlButton = new QPushButton(QStringLiteral("Auf Vorgabe zur\u00FCcksetzen"), CSSGroup);
    ResetCSSUrlButton->setObjectName(QStringLiteral("ResetCSSUrlButton"));
    CSSRow->addWidget(ResetCSSUrlButton);
    L->addWidget(CSSGroup);
    L->addStretch(1);
  }

  // --- Netzwerk
  NetworkTabSheet =
      NewPage("NetworkTabSheet", QStringLiteral("Netzwerk"));
  {
    QVBoxLayout* L = LayoutOf(NetworkTabSheet);
    L->addWidget(
        NewInfo(NetworkTabSheet, "NetworkInfoLabel", TImagesModule::iiNetwork,
                QStringLiteral("Definieren Sie hier, auf welcher IP-Adresse und auf welcher "
                               "Port-Nummer der Velora Server von anderen Computern im "
                               "Netzwerk erreichbar ist.")));
    auto* HostGroup = new QGroupBox(QStringLiteral("IP-Adresse"), NetworkTabSheet);
    HostGroup->setObjectName(QStringLiteral("LocalHostGroupBox"));
    auto* HostLayout = new QVBoxLayout(HostGroup);
    // Qt makes radio buttons with the same parent exclude each other. The host pair belongs to
    // HostGroup and the port pair to PortGroup, so the two choices stay independent; moving both
    // pairs under one parent would link them.
    DefaultLocalHostRadioButton = new QRadioButton(
        QStringLiteral("Kommunikation mit allen aktiven Netzwerkadaptern zulassen"), HostGroup);
    DefaultLocalHostRadioButton->setObjectName(QStringLiteral("DefaultLocalHostRadioButton"));
    HostLayout->addWidget(DefaultLocalHostRadioButton);
    CustomLocalHostRadioButton = new QRadioButton(
        QStringLiteral("Kommunikation auf einen Netzwerkadapter einschr\u00E4nken"), HostGroup);
    CustomLocalHostRadioButton->setObjectName(QStringLiteral("CustomLocalHostRadioButton"));
    HostLayout->addWidget(CustomLocalHostRadioButton);
    auto* HostRow = new QHBoxLayout;
    CustomLocalHostLabel = NewLabel(HostGroup, "CustomLocalHostLabel",
                                    QStringLiteral("IP-Adresse des Netzwerkadapters"));
    HostRow->addWidget(CustomLocalHostLabel);
    CustomLocalHostEdit = new QLineEdit(HostGroup);
    CustomLocalHostEdit->setObjectName(QStringLiteral("CustomLocalHostEdit"));
    HostRow->addWidget(CustomLocalHostEdit, 1);
    HostLayout->addLayout(HostRow);
    L->addWidget(HostGroup);
    auto* PortGroup = new QGroupBox(QStringLiteral("Port-Nummer"), NetworkTabSheet);
    PortGroup->setObjectName(QStringLiteral("LocalPortGroupBox"));
    auto* PortLayout = new QVBoxLayout(PortGroup);
    // Like the version label, this is a pattern. FormCreate saves it in FDefaultPortFormat, and
    // UpdateDefaultPortCaption puts the default port in place of %d.
    DefaultLocalPortRadioButton =
        new QRadioButton(QStringLiteral("Standard-Port %d benutzen"), PortGroup);
    DefaultLocalPortRadioButton->setObjectName(QStringLiteral("DefaultLocalPortRadioButton"));
    PortLayout->addWidget(DefaultLocalPortRadioButton);
    CustomLocalPortRadioButton =
        new QRadioButton(QStringLiteral("Anderen Port benutzen"), PortGroup);
    CustomLocalPortRadioButton->setObjectName(QStringLiteral("CustomLocalPortRadioButton"));
    PortLayout->addWidget(CustomLocalPortRadioButton);
    auto* PortRow = new QHBoxLayout;
    CustomLocalPortLabel = NewLabel(PortGroup, "CustomLocalPortLabel",
                                    QStringLiteral("Benutzerdefinerte Port-Nummer"));
    PortRow->addWidget(CustomLocalPortLabel);
    CustomLocalPortEdit = new QSpinBox(PortGroup);
    CustomLocalPortEdit->setObjectName(QStringLiteral("CustomLocalPortEdit"));
    // 0 can be entered, and is refused by OK.
    CustomLocalPortEdit->setRange(0, 65535);
    PortRow->addWidget(CustomLocalPortEdit);
    PortRow->addStretch(1);
    PortLayout->addLayout(PortRow);
    L->addWidget(PortGroup);
    L->addStretch(1);
  }

  // --- Sprache
  LanguageTabSheet =
      NewPage("LanguageTabSheet", QStringLiteral("Sprache"));
  {
    QVBoxLayout* L = LayoutOf(LanguageTabSheet);
    L->addWidget(NewInfo(LanguageTabSheet, "LanguageInfoLabel", TImagesModule::iiLanguage,
                         QStringLiteral("W\u00E4hlen Sie die gew\u00FCnschte Sprache aus, die beim "
                                        "n\u00E4chsten Start der Velora Server Steuerung f\u00FCr "
                                        "die Benutzeroberfl\u00E4che verwendet werden soll.")));
    L->addWidget(NewLabel(LanguageTabSheet, "LanguageLabel", QStringLiteral("Sprachauswahl")));
    LanguageComboBox = new QComboBox(LanguageTabSheet);
    LanguageComboBox->setObjectName(QStringLiteral("LanguageComboBox"));
    // The second argument is the language code. FormShow searches for this code and OkButtonClick
    // stores it in the options, so the caption can change without touching saved settings.
    LanguageComboBox->addItem(QStringLiteral("Deutsch"), QStringLiteral("DE"));
    LanguageComboBox->addItem(QStringLiteral("Englisch"), QStringLiteral("EN"));
    LanguageComboBox->addItem(QStringLiteral("Italienisch"), QStringLiteral("IT"));
    L->addWidget(LanguageComboBox);
    L->addStretch(1);
  }

  // --- Hailer: shown, neither filled nor read.
  HailerTabSheet = NewPage("HailerTabSheet", QStringLiteral("Hailer"));
  {
    QVBoxLayout* L = LayoutOf(HailerTabSheet);
    L->addWidget(NewInfo(HailerTabSheet, "HailerInfoLabel", TImagesModule::iiHailer,
                         QStringLiteral("Geben Sie hier an, ob automatisch E-Mail "
                                        "Benachrichtigungen f\u00FCr Plan\u00E4nderungen an die "
                                        "Lehrer versendet werden sollen.")));
    auto* Group = new QGroupBox(QStringLiteral("IP-Adresse"), HailerTabSheet);
    Group->setObjectName(QStringLiteral("HailerGroupBox"));
    auto* GroupLayout = new QVBoxLayout(Group);
    auto* All = new QRadioButton(
        QStringLiteral("Kommunikation mit allen aktiven Netzwerkadaptern zulassen"), Group);
    All->setObjectName(QStringLiteral("HailerDefaultRadioButton"));
    GroupLayout->addWidget(All);
    auto* One = new QRadioButton(
        QStringLiteral("Kommunikation auf einen Netzwerkadapter einschr\u00E4nken"), Group);
    One->setObjectName(QStringLiteral("HailerCustomRadioButton"));
    GroupLayout->addWidget(One);
    auto* Row = new QHBoxLayout;
    Row->addWidget(NewLabel(Group, "HailerPlanFileLabel", QStringLiteral("Name der Plandatei")));
    auto* Edit = new QLineEdit(Group);
    Edit->setObjectName(QStringLiteral("HailerPlanFileEdit"));
    Row->addWidget(Edit, 1);
    GroupLayout->addLayout(Row);
    L->addWidget(Group);
    L->addStretch(1);
  }

  // --- Hilfe
  HelpTabSheet = NewPage("HelpTabSheet", QStringLiteral("Hilfe"));
  {
    QVBoxLayout* L = LayoutOf(HelpTabSheet);
    ManualLabel = NewLabel(HelpTabSheet, "ManualLabel", QStringLiteral("Online-Dokumentation"));
    QFont Bold = ManualLabel->font();
    Bold.setBold(true);
    ManualLabel->setFont(Bold);
    L->addWidget(ManualLabel);
    ManualInfoLabel =
        NewLabel(HelpTabSheet, "ManualInfoLabel",
                 QStringLiteral("In der Velora Online-Dokumentation finden Sie alles, "
                                "was Sie zu Velora Server wissen m\u00FCssen."));
    ManualInfoLabel->setWordWrap(true);
    L->addWidget(ManualInfoLabel);
    OpenManualButton = new QPushButton(QStringLiteral("Zur Online-Dokumentation"), HelpTabSheet);
    OpenManualButton->setObjectName(QStringLiteral("OpenManualButton"));
    L->addWidget(OpenManualButton, 0, Qt::AlignLeft);
    L->addSpacing(16);
    CheckForUpdateLabel = NewLabel(HelpTabSheet, "CheckForUpdateLabel",
                                   QStringLiteral("Aktualisierungen herunterladen"));
    CheckForUpdateLabel->setFont(Bold);
    L->addWidget(CheckForUpdateLabel);
    CheckForUpdateInfoLabel =
        NewLabel(HelpTabSheet, "CheckForUpdateInfoLabel",
                 QStringLiteral("Laden Sie das neueste Update des Velora Server herunter und "
                                "installieren Sie es auf Ihrem Computer."));
    CheckForUpdateInfoLabel->setWordWrap(true);
    L->addWidget(CheckForUpdateInfoLabel);
    CheckForUpdateButton =
        new QPushButton(QStringLiteral("Auf Aktualisierungen \u00FCberpr\u00FCfen"), HelpTabSheet);
    CheckForUpdateButton->setObjectName(QStringLiteral("CheckForUpdateButton"));
    L->addWidget(CheckForUpdateButton, 0, Qt::AlignLeft);
    L->addStretch(1);
  }

  // --- The components without a window.
  SelectDataFolderDialog = new TTesselFolderBrowser(this);
  // One folder browser serves both the data folder button and the HTML folder button, so its
  // caption, hint text and last selected path are shared between them.
  SelectDataFolderDialog->setObjectName(QStringLiteral("SelectDataFolderDialog"));
  SelectDataFolderDialog->SetCaption(u"Ordner ausw\u00E4hlen");
  SelectDataFolderDialog->SetAdditionalText(u"Bitte w\u00E4hlen Sie den gew\u00FCnschten "
                                            u"Datenordner aus und best\u00E4tigen Sie mit OK.");
  SelectDataFolderDialog->SetOptions(
      TTesselFolderBrowserOptions{TTesselFolderBrowserOption::boNewDialogStyle});
  SelectDataFolderDialog->SetPosition(TTesselFolderBrowserPosition::bpScreenCenter);
  SelectDataFolderDialog->SetRootFolder(TTesselFolderBrowserRoot::brDesktop);

  // Configured once and kept as a member; OkButtonClick executes it when the configuration has to
  // be saved while the service is neither stopped nor in an unknown state.
  CanRestartServiceMsgBox = new TTesselMsgBox(this);
  CanRestartServiceMsgBox->setObjectName(QStringLiteral("CanRestartServiceMsgBox"));
  CanRestartServiceMsgBox->SetCaption(u"Velora Server");
  CanRestartServiceMsgBox->SetIcon(TTesselMsgBoxIcon::mbiQuestion);
  CanRestartServiceMsgBox->SetButtons(TTesselMsgBoxBtns::mbbYesNo);
  // No is the default, so a stray Enter does not interrupt a running server.
  CanRestartServiceMsgBox->SetDefaultButton(2);
  CanRestartServiceMsgBox->SetParent(TTesselMsgBoxParent::mbpOwner);
  CanRestartServiceMsgBox->MsgText().Add(
      u"Zum Speichern der \u00C4nderungen muss der Velora Server-Dienst neu gestartet werden.");
  // Add appends one line at a time; the empty one separates the explanation from the question.
  CanRestartServiceMsgBox->MsgText().Add(u"");
  CanRestartServiceMsgBox->MsgText().Add(u"M\u00F6chten Sie den VELORA Server jetzt neu starten?");

  // --- Events
  connect(OkButton, &QPushButton::clicked, this, [this] { OkButtonClick(); });
  connect(CancelButton, &QPushButton::clicked, this, [this] { CancelButtonClick(); });
  connect(StartServiceButton, &QPushButton::clicked, this, [this] { StartServiceButtonClick(); });
  connect(StopServiceButton, &QPushButton::clicked, this, [this] { StopServiceButtonClick(); });
  connect(SelectDataFolderButton, &QPushButton::clicked, this,
          [this] { SelectDataFolderButtonClick(); });
  connect(SelectHFMFileButton, &QPushButton::clicked, this, [this] { SelectHFMFileButtonClick(); });
  connect(SelectHTMLFolderButton, &QPushButton::clicked, this,
          [this] { SelectHTMLFolderButtonClick(); });
  connect(OpenManualButton, &QPushButton::clicked, this, [this] { OpenManualButtonClick(); });
  connect(ResetCSSUrlButton, &QPushButton::clicked, this, [this] { ResetCSSUrlButtonClick(); });
  connect(CheckForUpdateButton, &QPushButton::clicked, this,
          [this] { CheckForUpdateButtonClick(); });
  // textChanged also fires when code calls setText, so filling the form or picking a folder
  // updates the controls as typing does. CustomLocalHostEdit is not in the list because its text
  // does not decide whether a control is enabled.
  for (QLineEdit* Edit :
       {DataFolderEdit, UserFileName, HFMFileNameEdit, HTMLFolderEdit, MessageCSSEdit}) {
    connect(Edit, &QLineEdit::textChanged, this, [this] { EditChange(); });
  }
  // A switch between two radio buttons fires toggled twice, once for the one going off and once
  // for the one going on. Both calls end in UpdateControls, which recomputes the states from
  // scratch, so the repetition does not change the result.
  for (QRadioButton* Radio : {DefaultLocalHostRadioButton, CustomLocalHostRadioButton,
                              DefaultLocalPortRadioButton, CustomLocalPortRadioButton}) {
    connect(Radio, &QRadioButton::toggled, this, [this] { EditChange(); });
  }
}

// The two patterns must be read from the widgets before ShowVersionInfo and
// UpdateDefaultPortCaption run, because those calls overwrite the same widgets with finished text
// and the placeholders would be lost.
void TMainForm::FormCreate() {
  PageControl->setCurrentWidget(ServiceTabSheet);
  FVersionFormat = VersionLabel->text();
  FDefaultPortFormat = DefaultLocalPortRadioButton->text();
  ShowVersionInfo();
  // Guarded shows a failed service query in a message box and lets the rest of the setup go on;
  // without it, the exception would skip the default port caption.
  Guarded([this] { UpdateServiceStatus(); });
  UpdateDefaultPortCaption();
}

void TMainForm::AfterTranslate() {
  TTesselI18nManager* const Manager = I18nManager();
  if (Manager == nullptr) {
    return;
  }
  // The lookup key is the hash of the pattern itself, so AFormat has to hold the source text when
  // this runs. If no translation is found, AFormat is left as it was.
  auto Translated = [Manager](QString& AFormat) {
    UString Value;
    if (Manager->TryGetString(TTesselI18nManager::GetStringHash(FromQString(AFormat)), Value)) {
      AFormat = ToQString(Value);
    }
  };
  // Copies of the untranslated patterns, needed because Translated overwrites the fields in place
  // and the catch blocks below must be able to go back.
  const QString VersionFormat = FVersionFormat;
  const QString DefaultPortFormat = FDefaultPortFormat;
  Translated(FVersionFormat);
  Translated(FDefaultPortFormat);
  // A translated pattern that does not fit its value keeps the built-in one.
  try {
    ShowVersionInfo();
  } catch (const Exception&) {
    // The field has to be restored before the second call, since ShowVersionInfo reads it and
    // would fail again on the same pattern. The two patterns are handled separately, so one bad
    // translation does not undo the other.
    FVersionFormat = VersionFormat;
    ShowVersionInfo();
  }
  try {
    UpdateDefaultPortCaption();
  } catch (const Exception&) {
    FDefaultPortFormat = DefaultPortFormat;
    UpdateDefaultPortCaption();
  }
}

// Qt sends a show event each time the form becomes visible again. FShown limits FormShow to the
// first one, so hiding and showing the form does not overwrite what the user has typed.
void TMainForm::showEvent(QShowEvent* AnEvent) {
  TAbstractForm::showEvent(AnEvent);
  if (!FShown) {
    // Set before the call because FormShow may open a message box, and a show event arriving while
    // that box is open must not start it again.
    FShown = true;
    FormShow();
  }
}

// Copies the configuration and options into the controls. The setText and setChecked calls already
// trigger EditChange along the way, so UpdateControls may run several times before the form is
// complete.
void TMainForm::FormShow() {
  TVELServerConfiguration& Configuration = *FContext.Configuration;
  const int Language = LanguageComboBox->findData(Q(FContext.Options->Language()));
  // findData returns -1 for a language that is not in the list. The box then has no selection, and
  // OkButtonClick sees the negative index and leaves the stored language alone.
  LanguageComboBox->setCurrentIndex(Language);
  SensitiveForFileChangesCheckBox->setChecked(Configuration.SensitiveForFileChanges());
  DataFolderEdit->setText(Q(Configuration.DataFolder()));
  UserFileName->setText(Q(Configuration.UsersFile()));
  HFMFileNameEdit->setText(Q(Configuration.HTMLFormatsFile()));
  MessageCSSEdit->setText(Q(Configuration.MessageCSSFile()));
  HTMLFolderEdit->setText(Q(Configuration.HTMLFolder()));
  SaveBackupCheckBox->setChecked(Configuration.SaveBackup());
  RemoveBackupAfterEdit->setValue(Configuration.RemoveBackupAfter());

  // With the default host the custom address field stays empty, so choosing the custom option
  // without typing an address is refused by ValidateEntries.
  if (Configuration.LocalHost() != TVELServerConfiguration::DefaultLocalHost) {
    CustomLocalHostRadioButton->setChecked(true);
    CustomLocalHostEdit->setText(Q(Configuration.LocalHost()));
  } else {
    DefaultLocalHostRadioButton->setChecked(true);
  }
  // With the default port the spin box keeps its initial 0. Choosing the custom port and leaving
  // that 0 makes ValidateEntries refuse the entry, so the user has to pick a number deliberately.
  if (Configuration.LocalPort() == TVELServerConfiguration::DefaultLocalPort) {
    DefaultLocalPortRadioButton->setChecked(true);
  } else {
    CustomLocalPortRadioButton->setChecked(true);
    CustomLocalPortEdit->setValue(Configuration.LocalPort());
  }
  // Setting a text equal to the current one sends no signal: an empty data folder put into an
  // empty field is such a case. This call makes sure the enabled states, above all that of OK,
  // match the loaded values.
  UpdateControls();

  // The user sees defaults, not the file: say so before anything is edited.
  const TVELSettingsLoadFailure& Failure = Configuration.LoadFailure();
  if (Failure.Failed) {
    ShowBox(this, Format(LoadResString(SMainConfigurationNotLoaded),
                         {Failure.FileName, Failure.Message}));
  }
}

void TMainForm::EditChange() {
  UpdateControls();
}

// Derives the enabled states purely from the current control contents and keeps no state of its
// own, so it can be called at any time and as often as needed.
void TMainForm::UpdateControls() {
  const bool CustomHost = CustomLocalHostRadioButton->isChecked();
  CustomLocalHostLabel->setEnabled(CustomHost);
  CustomLocalHostEdit->setEnabled(CustomHost);
  const bool CustomPort = CustomLocalPortRadioButton->isChecked();
  CustomLocalPortLabel->setEnabled(CustomPort);
  CustomLocalPortEdit->setEnabled(CustomPort);
  // Only an empty data folder blocks OK here. Whether the path is absolute is checked by
  // ValidateEntries after the click, where a message can explain the refusal.
  OkButton->setEnabled(!DataFolderEdit->text().isEmpty());
}

void TMainForm::ShowVersionInfo() {
  const UString Version =
      FContext.ServerProductVersion.empty() ? BuildVersion() : FContext.ServerProductVersion;
  VersionLabel->setText(Q(Format(FromQString(FVersionFormat), {Version})));
  CopyrightLabel->setText(Q(TTesselFileVersion().LegalCopyright()));
}

// Formats from the saved pattern, not from the button's present text, so it can be repeated after
// a translation. As in ShowVersionInfo, a format error reaches the caller.
void TMainForm::UpdateDefaultPortCaption() {
  DefaultLocalPortRadioButton->setText(
      Q(Format(FromQString(FDefaultPortFormat),
               {static_cast<std::int32_t>(TVELServerConfiguration::DefaultLocalPort)})));
}

// Each operation gets a new manager owned by the caller, so no status from an earlier query is
// carried over. FContext.ServiceControl decides which service control the manager works through.
std::unique_ptr<TTesselServiceManager> TMainForm::NewServiceManager() const {
  return std::make_unique<TTesselServiceManager>(UString(VELServiceName), UString(),
                                                 FContext.ServiceControl);
}

// QueryService has to come first, because the name, status and start type shown below are read
// from the manager after it. If it throws, the controls keep what they showed before, so callers
// run this inside Guarded.
void TMainForm::UpdateServiceStatus() {
  const std::unique_ptr<TTesselServiceManager> Manager = NewServiceManager();
  Manager->QueryService();
  const TTesselServiceStatus Status = Manager->GetCurrentStatus();
  ServiceNameLabel->setText(Q(Manager->DisplayName()));
  const TTesselServiceStartType StartType = Manager->StartType();
  // For sstUnknown findData returns -1, which shows the placeholder; the next line then also
  // disables the box, so no start type can be chosen for a service whose present one is not known.
  ServiceStartTypeComboBox->setCurrentIndex(
      ServiceStartTypeComboBox->findData(static_cast<int>(StartType)));
  ServiceStartTypeComboBox->setEnabled(StartType != TTesselServiceStartType::sstUnknown);
  ServiceStatusLabel->setText(Q(TTesselServiceManager::StatusMessage(Status)));
  // A service that is disabled or of unknown start type gets neither button, whatever its status.
  // Otherwise Start needs ssStopped and Stop needs ssRunning, so in each other status both buttons
  // stay off.
  if (StartType != TTesselServiceStartType::sstAuto &&
      StartType != TTesselServiceStartType::sstManual) {
    StartServiceButton->setEnabled(false);
    StopServiceButton->setEnabled(false);
  } else {
    StartServiceButton->setEnabled(Status == TTesselServiceStatus::ssStopped);
    StopServiceButton->setEnabled(Status == TTesselServiceStatus::ssRunning);
  }
}

// Reverses the item data set in BuildControls. Without a selection the index is -1 and there is no
// data to cast, so sstUnknown is returned instead.
TTesselServiceStartType TMainForm::SelectedStartType() const {
  if (ServiceStartTypeComboBox->currentIndex() < 0) {
    return TTesselServiceStartType::sstUnknown;
  }
  return static_cast<TTesselServiceStartType>(ServiceStartTypeComboBox->currentData().toInt());
}

// Exceptions must not escape from a Qt slot into the event loop, so slots wrap their work in this.
// The library's own Exception is caught first to use its Message; standard exceptions follow with
// what() read as UTF-8. Other thrown types are not caught here. After an error the handler's
// remaining steps are skipped and the form stays open.
void TMainForm::Guarded(const std::function<void()>& AHandler) {
  try {
    AHandler();
  } catch (const Exception& E) {
    ShowErrorBox(E.Message(), TTesselMsgBoxParent::mbpActiveWindow);
  } catch (const std::exception& E) {
    ShowErrorBox(FromUtf8(E.what()), TTesselMsgBoxParent::mbpActiveWindow);
  }
}

// Stops at the first entry that fails and returns false. For a wrong value the matching tab is
// opened before the message, so the user sees the field it refers to. It only reads the controls,
// so a refusal leaves the configuration untouched.
bool TMainForm::ValidateEntries() {
  // The address is checked only while the custom option is selected. Leftover text behind the
  // default option is ignored here, and OkButtonClick does not store it either.
  if (CustomLocalHostRadioButton->isChecked() &&
      !IsIPv4Literal(FromQString(CustomLocalHostEdit->text()))) {
    PageControl->setCurrentWidget(NetworkTabSheet);
    ShowBox(this, Format(LoadResString(SMainInvalidIPAddress),
                         {FromQString(CustomLocalHostEdit->text())}));
    return false;
  }
  // The spin box is limited to 0 through 65535, so in practice 0 is the value caught here. The
  // upper test keeps the rule intact if that range is ever widened, since the port is later cast
  // to 16 bits.
  if (CustomLocalPortRadioButton->isChecked() &&
      (CustomLocalPortEdit->value() < 1 || CustomLocalPortEdit->value() > 65535)) {
    PageControl->setCurrentWidget(NetworkTabSheet);
    ShowBox(this, Format(LoadResString(SMainInvalidPort),
                         {static_cast<std::int32_t>(CustomLocalPortEdit->value())}));
    return false;
  }
  // The server runs here: a Windows form or a relative folder names no folder.
  const QString DataFolder = DataFolderEdit->text();
  if (!IsAbsoluteLinuxPath(FromQString(DataFolder))) {
    PageControl->setCurrentWidget(DataTabSheet);
    ShowBox(this, Format(LoadResString(SMainDataFolderNotAbsolute), {FromQString(DataFolder)}));
    return false;
  }
  // The question appears only for 0 days, because && skips AskYesNo for each other value. It comes
  // last so that the user is asked only once the other entries are valid.
  if (RemoveBackupAfterEdit->value() == 0 && !AskYesNo(this, LoadResString(SMainZeroBackupDays))) {
    PageControl->setCurrentWidget(BackupTabSheet);
    return false;
  }
  return true;
}

// Writes the file directly when this process may do so, and otherwise through a helper program
// started with elevated rights. If either way throws, the lines after it are not reached: the load
// failure stays recorded, and the next OK asks again before replacing the file.
void TMainForm::SaveConfiguration() {
  TVELServerConfiguration& Configuration = *FContext.Configuration;
  if (FContext.AlwaysUseHelper || !MayWriteFile(ToUtf8(Configuration.FileName()))) {
    // Empty program names in FContext select the defaults; a caller can set either one separately.
    SaveThroughHelper(Configuration,
                      FContext.HelperProgram.empty() ? DefaultHelperProgram()
                                                     : FContext.HelperProgram,
                      FContext.ElevationProgram.empty() ? UString(VELElevationProgram)
                                                        : FContext.ElevationProgram);
    // On this path SaveToFile is not called on the object, so the modified flag is cleared by
    // hand. Otherwise a later OK would take the saved values for unsaved ones.
    Configuration.SetModified(false);
  } else {
    Configuration.SaveToFile();
  }
  // The file now holds what the form shows.
  Configuration.SetLoadFailure({});
}

void TMainForm::ApplyStartType(TTesselServiceManager& AManager) {
  AManager.ChangeStartType(SelectedStartType());
}

// Works in stages: validate, save the options, move the entries into the configuration, then
// decide from its modified flag and the service status how to save. The form closes only where a
// stage completes; a refusal, a No or an exception leaves it open with the entries still in the
// controls.
void TMainForm::OkButtonClick() {
  Guarded([this] {
    if (!ValidateEntries()) {
      return;
    }
    // Shows the wait cursor until the handler is left, by whichever return or exception that
    // happens. It starts after validation, so it is not active during those messages.
    const TWaitCursorGuard Wait;
    TVELServerConfiguration& Configuration = *FContext.Configuration;
    TVELServerOptions& Options = *FContext.Options;

    // A language the list does not offer stays as it is.
    if (LanguageComboBox->currentIndex() >= 0) {
      Options.SetLanguage(FromQString(LanguageComboBox->currentData().toString()));
    }
    Configuration.SetSensitiveForFileChanges(SensitiveForFileChangesCheckBox->isChecked());
    // The options are written at once, separately from the configuration. Answering No to a
    // question further down does not take them back.
    Options.SaveToFile();

    Configuration.SetDataFolder(FromQString(DataFolderEdit->text()));
    Configuration.SetHTMLFormatsFile(FromQString(HFMFileNameEdit->text()));
    Configuration.SetMessageCSSFile(FromQString(MessageCSSEdit->text()));
    Configuration.SetHTMLFolder(FromQString(HTMLFolderEdit->text()));
    Configuration.SetSaveBackup(SaveBackupCheckBox->isChecked());
    Configuration.SetRemoveBackupAfter(RemoveBackupAfterEdit->value());
    // The radio button decides, not the text field: with the default option selected the constant
    // is stored even if an address is still in the field.
    Configuration.SetLocalHost(DefaultLocalHostRadioButton->isChecked()
                                   ? UString(TVELServerConfiguration::DefaultLocalHost)
                                   : FromQString(CustomLocalHostEdit->text()));
    // ValidateEntries has already limited a custom port to 1 through 65535, so the cast to 16 bits
    // loses nothing.
    Configuration.SetLocalPort(DefaultLocalPortRadioButton->isChecked()
                                   ? TVELServerConfiguration::DefaultLocalPort
                                   : static_cast<std::uint16_t>(CustomLocalPortEdit->value()));

    const std::unique_ptr<TTesselServiceManager> Manager = NewServiceManager();
    // With no configuration change there is nothing to write, so the service is not restarted and
    // only the start type is applied.
    if (!Configuration.Modified()) {
      ApplyStartType(*Manager);
      close();
      return;
    }
    // The file that could not be read may still hold what the user wants.
    const TVELSettingsLoadFailure Failure = Configuration.LoadFailure();
    // Asked only if loading had failed, because saving would then replace a file whose contents
    // the user never saw. No leaves that file as it is and the form open.
    if (Failure.Failed &&
        !AskYesNo(this, Format(LoadResString(SMainReplaceConfiguration), {Failure.FileName}))) {
      return;
    }
    try {
      Manager->QueryService();
    } catch (const ETesselServiceManagerError& E) {
      // Only the missing service is handled here. Another error, such as one about access rights,
      // is thrown on to Guarded before the configuration file has been written.
      if (!IsMissingService(E)) {
        throw;
      }
      // No service to restart or configure: the server reads the file at its next start.
      SaveConfiguration();
      close();
      return;
    }
    const TTesselServiceStatus Status = Manager->GetCurrentStatus();
    // With the service stopped or its status unknown there is no restart to ask about. Saving
    // comes before the start type, so a failed write leaves the service settings unchanged.
    if (Status == TTesselServiceStatus::ssUnknown || Status == TTesselServiceStatus::ssStopped) {
      SaveConfiguration();
      ApplyStartType(*Manager);
      close();
      return;
    }
    // Each remaining status ends up here, not only ssRunning. With No, nothing is stopped or
    // written to the configuration file; the form stays open and OK can be pressed again.
    if (CanRestartServiceMsgBox->Execute() != TTesselMsgBoxResult::mbrYes) {
      return;
    }
    // The server reads its file when it starts, so the order is stop, save, start. If stopping
    // throws, the save is never reached and the old file remains.
    Manager->StopService();
    try {
      SaveConfiguration();
    } catch (...) {
      // The server must not stay down for a file we could not write: it
      // starts again with the configuration it had.
      Guarded([&Manager] { Manager->StartService(); });
      // The restart and this refresh each have their own Guarded, so a failure in one is shown
      // without preventing the other and without replacing the save error, which is thrown on
      // afterwards and shown by the outer Guarded.
      Guarded([this] { UpdateServiceStatus(); });
      throw;
    }
    // The start type is set before starting because Windows refuses to start a disabled service:
    // changing from disabled to manual has to take effect first.
    ApplyStartType(*Manager);
    // Choosing "Deaktiviert" therefore leaves the service stopped after the save, although the
    // user agreed to a restart.
    if (Manager->StartType() == TTesselServiceStartType::sstAuto ||
        Manager->StartType() == TTesselServiceStartType::sstManual) {
      Manager->StartService();
    }
    close();
  });
}

void TMainForm::CancelButtonClick() {
  close();
}

// The status is read again through a new manager after the start, which also switches the two
// buttons. If StartService throws, the refresh is skipped and Guarded shows the error.
void TMainForm::StartServiceButtonClick() {
  Guarded([this] {
    const TWaitCursorGuard Wait;
    NewServiceManager()->StartService();
    UpdateServiceStatus();
  });
}

// Mirrors StartServiceButtonClick: the display is refreshed only after StopService has returned
// without an exception.
void TMainForm::StopServiceButtonClick() {
  Guarded([this] {
    const TWaitCursorGuard Wait;
    NewServiceManager()->StopService();
    UpdateServiceStatus();
  });
}

void TMainForm::SelectDataFolderButtonClick() {
  Guarded([this] {
    // Opens the browser at the folder now in the field. Cancelling leaves the field as it was.
    SelectDataFolderDialog->SetSelectedPath(FromQString(DataFolderEdit->text()));
    if (SelectDataFolderDialog->Execute()) {
      DataFolderEdit->setText(Q(SelectDataFolderDialog->SelectedPath()));
      UpdateControls();
    }
  });
}

// Uses the same browser object as the data folder button and takes over its selected path only
// after confirmation, so a cancel does not alter the field.
void TMainForm::SelectHTMLFolderButtonClick() {
  Guarded([this] {
    if (SelectDataFolderDialog->Execute()) {
      HTMLFolderEdit->setText(Q(SelectDataFolderDialog->SelectedPath()));
      UpdateControls();
    }
  });
}

// The dialog is created at the first use and then reused, so a second call returns at once. The
// form is its parent and deletes it.
void TMainForm::MakeHFMFileDialog() {
  if (SelectHFMFileDialog != nullptr) {
    return;
  }
  SelectHFMFileDialog = new QFileDialog(this);
  SelectHFMFileDialog->setObjectName(QStringLiteral("SelectHFMFileDialog"));
  SelectHFMFileDialog->setWindowTitle(QStringLiteral("Plandatei ausw\u00E4hlen"));
  SelectHFMFileDialog->setNameFilters(
      {QStringLiteral("HTML-Formatdateien (*.hfm)"), QStringLiteral("Alle Dateien (*.*)")});
  SelectHFMFileDialog->setDefaultSuffix(QStringLiteral("hfm"));
  // Accepts a file only if it already exists, so the name handed to HFMFileNameEdit is not one
  // that was merely typed.
  SelectHFMFileDialog->setFileMode(QFileDialog::ExistingFile);
  SelectHFMFileDialog->setAcceptMode(QFileDialog::AcceptOpen);
  SelectHFMFileDialog->setOption(QFileDialog::ReadOnly, false);
  SelectHFMFileDialog->setSizeGripEnabled(true);
  // Made after the form's translation: its texts are translated now.
  TranslateComponent(SelectHFMFileDialog);
}

void TMainForm::SelectHFMFileButtonClick() {
  Guarded([this] {
    MakeHFMFileDialog();
    QString FileName;
    bool Chosen;
    // An installed hook replaces the modal exec call. It receives the configured dialog and writes
    // its answer into FileName; its return value says whether a file was chosen.
    if (FileDialogHook()) {
      Chosen = FileDialogHook()(*SelectHFMFileDialog, FileName);
    } else {
      // Testing for an empty selection as part of Chosen is what permits constFirst below, since
      // that call requires a list with at least one element.
      Chosen = SelectHFMFileDialog->exec() == QDialog::Accepted &&
               !SelectHFMFileDialog->selectedFiles().isEmpty();
      if (Chosen) {
        FileName = SelectHFMFileDialog->selectedFiles().constFirst();
      }
    }
    if (Chosen) {
      HFMFileNameEdit->setText(FileName);
    }
  });
}

// AURL is only a view, so the string behind it must exist until Execute returns; the caller passes
// a member of FContext. Exceptions are left to the caller's Guarded.
void TMainForm::ShellOpen(UStringView AURL) {
  TTesselFileLauncher Launcher(AURL);
  Launcher.Execute();
}

void TMainForm::OpenManualButtonClick() {
  Guarded([this] { ShellOpen(FContext.ManualURL); });
}

// Changes only the text field. The default reaches the configuration when the user presses OK;
// Cancel discards it.
void TMainForm::ResetCSSUrlButtonClick() {
  MessageCSSEdit->setText(Q(TVELServerConfiguration::DefaultMessageCSSFile()));
}

void TMainForm::CheckForUpdateButtonClick() {
  Guarded([this] {
#ifdef VELORA_HAS_UPDATE_ASSISTANT
    // A result of true closes the form just as Cancel does, without saving entries made in it.
    // With false the form stays open.
    if (ExecuteUpdateAssistant()) {
      close();
    }
#else
    ShowBox(this, LoadResString(SMainUpdateUnavailable));
#endif
  });
}

} // namespace velora
