#include "control/AbstractForm.h"

#include "gui/TesselQtI18n.h"

#include <QApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QStyle>

namespace velora {

namespace {

// Debian's fonts-wine has a free Tahoma, in a folder fontconfig does not
// search: the program adds it for itself.
constexpr const char* WineTahomaFiles[] = {"/usr/share/wine/fonts/tahoma.ttf",
                                           "/usr/share/wine/fonts/tahomabd.ttf"};

bool HaveTahoma() {
  const QString Tahoma = QStringLiteral("Tahoma");
  if (QFontDatabase::families().contains(Tahoma)) {
    return true;
  }
  bool Added = false;
  for (const char* File : WineTahomaFiles) {
    const int Id = QFontDatabase::addApplicationFont(QString::fromLatin1(File));
    Added = Added || (Id >= 0 && QFontDatabase::applicationFontFamilies(Id).contains(Tahoma));
  }
  return Added;
}

} // namespace

TAbstractForm::TAbstractForm(QWidget* AParent) : TTesselForm(AParent) {
  SetStorePlacement(false);
  // The forms are laid out for Tahoma at 8 points; where it is missing, the
  // desktop's family at that size still fits their fixed sizes.
  QFont Font = font();
  if (HaveTahoma()) {
    Font.setFamily(QStringLiteral("Tahoma"));
  }
  Font.setPointSize(8);
  setFont(Font);
}

void TAbstractForm::DoCreate() {
  FormCreate();
  TranslateComponent(this);
  AfterTranslate();
}

void TAbstractForm::showEvent(QShowEvent* AnEvent) {
  if (!FCentred) {
    FCentred = true;
    const QScreen* Screen = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
    if (Screen != nullptr) {
      const QRect Area = Screen->availableGeometry();
      move(Area.center() - QPoint(width() / 2, height() / 2));
    }
  }
  TTesselForm::showEvent(AnEvent);
}

TWaitCursorGuard::TWaitCursorGuard() {
  if (QApplication::instance() != nullptr) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
  }
}

TWaitCursorGuard::~TWaitCursorGuard() {
  if (QApplication::instance() != nullptr) {
    QApplication::restoreOverrideCursor();
  }
}

namespace {
TImagesModule* CurrentImages = nullptr;
}

TImagesModule::TImagesModule(QObject* AOwner) : QObject(AOwner) {
  setObjectName(QStringLiteral("ImagesModule"));
  const QStyle* Style = QApplication::style();
  const QStyle::StandardPixmap Pixmaps[iiCount] = {
      QStyle::SP_ComputerIcon,       QStyle::SP_DirIcon,
      QStyle::SP_DialogSaveButton,   QStyle::SP_FileDialogDetailedView,
      QStyle::SP_DriveNetIcon,       QStyle::SP_MessageBoxInformation,
      QStyle::SP_FileDialogInfoView, QStyle::SP_DialogHelpButton};
  for (const QStyle::StandardPixmap Pixmap : Pixmaps) {
    // 16 x 16 only, as the forms show them. The style's pixmap, not its icon:
    // the icon reads every size it has (up to 128 x 128) when it is made.
    QPixmap Image = Style != nullptr ? Style->standardPixmap(Pixmap) : QPixmap();
    if (!Image.isNull() && Image.size() != QSize(16, 16)) {
      Image = Image.scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    QIcon Small;
    if (!Image.isNull()) {
      Small.addPixmap(Image);
    }
    FImages.push_back(Small);
  }
  CurrentImages = this;
}

TImagesModule::~TImagesModule() {
  if (CurrentImages == this) {
    CurrentImages = nullptr;
  }
}

TImagesModule* TImagesModule::Instance() noexcept {
  return CurrentImages;
}

QIcon TImagesModule::Image(int AIndex) const {
  return AIndex >= 0 && static_cast<std::size_t>(AIndex) < FImages.size()
             ? FImages[static_cast<std::size_t>(AIndex)]
             : QIcon();
}

QIcon ProgramImage(int AIndex) {
  return CurrentImages != nullptr ? CurrentImages->Image(AIndex) : QIcon();
}

} // namespace velora
