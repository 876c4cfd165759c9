// The base of the control program's forms and the program's image list.
//
// `TAbstractForm` is a fixed-size form centred on the screen, in Tahoma where
// the font is installed (the platform's default font otherwise), whose
// placement is not stored. A derived form builds its controls and runs its
// create handler in its constructor and calls `DoCreate()` at the end, which
// translates the form's texts with the loaded language file.
#pragma once

#include "gui/TesselForm.h"

#include <QIcon>
#include <QObject>

#include <vector>

namespace velora {

class TAbstractForm : public TTesselForm {
  Q_OBJECT
public:
  explicit TAbstractForm(QWidget* AParent = nullptr);

protected:
  // The form's create handler (FormCreate), then the translation of its
  // texts, then AfterTranslate.
  void DoCreate();
  virtual void FormCreate() {}
  // Texts the create handler filled in from a pattern are no longer the
  // pattern the language file translates: a form fills them in again here.
  virtual void AfterTranslate() {}

  void showEvent(QShowEvent* AnEvent) override;

private:
  bool FCentred = false;
};

// The wait cursor while it lives; nests.
class TWaitCursorGuard {
public:
  TWaitCursorGuard();
  ~TWaitCursorGuard();
  TWaitCursorGuard(const TWaitCursorGuard&) = delete;
  TWaitCursorGuard& operator=(const TWaitCursorGuard&) = delete;
};

// The images of the program's tabs, 16 x 16, made once at start-up.
class TImagesModule : public QObject {
  Q_OBJECT
public:
  enum TImageIndex : int {
    iiService,
    iiData,
    iiBackup,
    iiPlacard,
    iiNetwork,
    iiLanguage,
    iiHailer,
    iiHelp,
    iiCount
  };

  explicit TImagesModule(QObject* AOwner = nullptr);
  ~TImagesModule() override;

  // The module made last (nullptr before the first and after it is freed).
  static TImagesModule* Instance() noexcept;
  const std::vector<QIcon>& ImageList_16x16() const noexcept { return FImages; }
  QIcon Image(int AIndex) const;

private:
  std::vector<QIcon> FImages;
};

// The module's image or an empty icon when there is no module.
QIcon ProgramImage(int AIndex);

} // namespace velora
