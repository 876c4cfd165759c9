/*
 * Builds a modal QMessageBox from the component's settings, runs it and translates the pressed
 * button into a TTesselMsgBoxResult. Both Execute overloads, and ShowErrorBox through one of them,
 * end in Show, which sets up a single box and runs it again after each press of Help. The hook,
 * help handler, manual URL and main form are shared by the whole program, so changing one affects
 * later boxes everywhere. A hook replaces only the modal run; its answer passes through the same
 * mapping.
 */
#include "gui/TesselMsgBox.h"

#include "foundation/TesselStrUtils.h"
#include "gui/TesselQtText.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QUrl>

#include <cstdlib>
#include <iostream>
#include <vector>

namespace velora {

namespace {

// A function-local static is built on first use, so the setting can be changed even while other
// units' statics are still being initialised.
TTesselMsgBoxHook& MsgBoxHook() {
  static TTesselMsgBoxHook Hook;
  return Hook;
}

TTesselHelpHandler& HelpHandler() {
  static TTesselHelpHandler Handler;
  return Handler;
}

UString& ManualURLSetting() {
  static UString URL;
  return URL;
}

// QPointer turns null when the form is destroyed, so MainForm returns nullptr rather than a
// dangling pointer.
QPointer<QWidget>& MainFormSetting() {
  static QPointer<QWidget> Form;
  return Form;
}

// Escape and the close button do nothing in a box without a Cancel button,
// unless OK is its only answer.
class TEscapeFilter : public QObject {
public:
  using QObject::QObject;

protected:
  // Returning true keeps the event from the box. A close event must be ignored as well: it arrives
  // accepted, and Qt would go on to close the window.
  bool eventFilter(QObject* AWatched, QEvent* AnEvent) override {
    if (AnEvent->type() == QEvent::Close) {
      AnEvent->ignore();
      return true;
    }
    if (AnEvent->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(AnEvent)->matches(QKeySequence::Cancel)) {
      return true;
    }
    return QObject::eventFilter(AWatched, AnEvent);
  }
};

QWidget* ActiveWindow() {
  // The cast yields null both without an application object and for a plain QCoreApplication,
  // where there are no widgets to ask for.
  return qobject_cast<QApplication*>(QCoreApplication::instance()) ? QApplication::activeWindow()
                                                                    : nullptr;
}

} // namespace

TTesselMsgBoxHook SetMsgBoxHook(TTesselMsgBoxHook AHook) {
  // The old hook is moved out before the new one goes in, so the caller can hand it back later to
  // restore it.
  TTesselMsgBoxHook Old = std::move(MsgBoxHook());
  MsgBoxHook() = std::move(AHook);
  return Old;
}

TTesselHelpHandler SetHelpHandler(TTesselHelpHandler AHandler) {
  TTesselHelpHandler Old = std::move(HelpHandler());
  HelpHandler() = std::move(AHandler);
  return Old;
}

void SetManualURL(UStringView AURL) { ManualURLSetting() = UString(AURL); }

UString ManualURL() {
  if (!ManualURLSetting().empty()) {
    return ManualURLSetting();
  }
  // Read anew on each call while no URL is set. An unset variable gives an empty string, on which
  // ShowHelp does nothing.
  const char* FromEnvironment = std::getenv("VELORA_MANUAL_URL");
  return FromEnvironment ? FromUtf8(FromEnvironment) : UString();
}

void ShowHelp(std::int32_t AHelpContext) {
  if (HelpHandler()) {
    HelpHandler()(AHelpContext);
    return;
  }
  // The manual has no context numbers: it opens at its start.
  const UString URL = ManualURL();
  if (!URL.empty()) {
    QDesktopServices::openUrl(QUrl(ToQString(URL)));
  }
}

void SetMainForm(QWidget* AForm) { MainFormSetting() = AForm; }

QWidget* MainForm() { return MainFormSetting().data(); }

TTesselMsgBox::TTesselMsgBox(QObject* AOwner)
    : QObject(AOwner), FCaption(LoadResString(SMsgBoxErrorCaption)) {}

TTesselMsgBox::~TTesselMsgBox() = default;

QString TTesselMsgBox::CaptionText() const { return ToQString(FCaption); }

void TTesselMsgBox::SetCaptionText(const QString& AValue) { FCaption = FromQString(AValue); }

QStringList TTesselMsgBox::MsgTextLines() const {
  QStringList Lines;
  for (std::int32_t I = 0; I < FMsgText.Count(); ++I) {
    Lines.append(ToQString(FMsgText[I]));
  }
  return Lines;
}

void TTesselMsgBox::SetMsgTextLines(const QStringList& AValue) {
  FMsgText.Clear();
  for (const QString& Line : AValue) {
    FMsgText.Add(FromQString(Line));
  }
}

QWidget* TTesselMsgBox::OwnerWindow() const {
  switch (FParent) {
  case TTesselMsgBoxParent::mbpApplication:
    return nullptr;
  case TTesselMsgBoxParent::mbpMainWindow:
    return MainForm() ? MainForm() : ActiveWindow();
  case TTesselMsgBoxParent::mbpActiveWindow:
    return ActiveWindow();
  case TTesselMsgBoxParent::mbpOwner:
    // parent() is the QObject owner, not the Parent() setting. A control nested in a form leads to
    // its top-level window; an owner that is no widget falls back to the active window.
    if (auto* Widget = qobject_cast<QWidget*>(parent())) {
      return Widget->window();
    }
    return ActiveWindow();
  }
  return nullptr;
}

// The text skips Format here, so a percent sign in it is shown as written.
TTesselMsgBoxResult TTesselMsgBox::Execute() { return Show(FMsgText.Text()); }

TTesselMsgBoxResult TTesselMsgBox::Execute(TFormatArgs AArgs) {
  return Show(Format(FMsgText.Text(), AArgs));
}

// Line breaks are unified with CR LF first; replacing the lone CR first would turn each CR LF into
// two breaks.
TTesselMsgBoxResult TTesselMsgBox::Show(const UString& AText) {
  QMessageBox Box(OwnerWindow());
  Box.setWindowTitle(ToQString(FCaption));
  // Qt breaks lines at LF alone.
  Box.setText(ToQString(ReplaceAll(ReplaceAll(AText, u"\r\n", u"\n"), u"\r", u"\n")));
  // Keeps Qt from guessing rich text, so a message containing tags appears literally.
  Box.setTextFormat(Qt::PlainText);
  switch (FIcon) {
  case TTesselMsgBoxIcon::mbiQuestion:
    Box.setIcon(QMessageBox::Question);
    break;
  case TTesselMsgBoxIcon::mbiExclamation:
    Box.setIcon(QMessageBox::Warning);
    break;
  case TTesselMsgBoxIcon::mbiInformation:
    Box.setIcon(QMessageBox::Information);
    break;
  case TTesselMsgBoxIcon::mbiError:
    Box.setIcon(QMessageBox::Critical);
    break;
  }

  // The order matters: the default button number counts positions in this list, and each case puts
  // in at least two buttons or the single OK, so index 0 exists.
  std::vector<QMessageBox::StandardButton> Kinds;
  switch (FButtons) {
  case TTesselMsgBoxBtns::mbbOK:
    Kinds = {QMessageBox::Ok};
    break;
  case TTesselMsgBoxBtns::mbbOKCancel:
    Kinds = {QMessageBox::Ok, QMessageBox::Cancel};
    break;
  case TTesselMsgBoxBtns::mbbYesNo:
    Kinds = {QMessageBox::Yes, QMessageBox::No};
    break;
  case TTesselMsgBoxBtns::mbbYesNoCancel:
    Kinds = {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel};
    break;
  case TTesselMsgBoxBtns::mbbRetryCancel:
    Kinds = {QMessageBox::Retry, QMessageBox::Cancel};
    break;
  case TTesselMsgBoxBtns::mbbAbortRetryIgnore:
    Kinds = {QMessageBox::Abort, QMessageBox::Retry, QMessageBox::Ignore};
    break;
  }
  // Left out are Yes/No and Abort/Retry/Ignore, which force the user to choose a button.
  const bool CanCancel =
      FButtons == TTesselMsgBoxBtns::mbbOK || FButtons == TTesselMsgBoxBtns::mbbOKCancel ||
      FButtons == TTesselMsgBoxBtns::mbbYesNoCancel || FButtons == TTesselMsgBoxBtns::mbbRetryCancel;
  if (FHelpButton) {
    Kinds.push_back(QMessageBox::Help);
  }
  // The buttons in their order on the box, the help button last.
  std::vector<QPushButton*> Buttons;
  for (const QMessageBox::StandardButton Kind : Kinds) {
    Buttons.push_back(Box.addButton(Kind));
  }
  // Depends on Help having been pushed last, behind the answer buttons.
  QPushButton* Help = FHelpButton ? Buttons.back() : nullptr;
  // The setting counts from 1: with Yes/No, 2 selects Buttons[1], which is No. A 3 there exceeds
  // the two buttons and falls back to Yes, unless the help button makes a third.
  const bool DefaultInRange = FDefaultButton >= 2 && FDefaultButton <= 4 &&
                              static_cast<std::size_t>(FDefaultButton) <= Buttons.size();
  Box.setDefaultButton(Buttons[DefaultInRange ? static_cast<std::size_t>(FDefaultButton - 1) : 0]);
  TEscapeFilter Filter;
  if (!CanCancel) {
    Box.installEventFilter(&Filter);
  }

  // Each round runs the same box, so its setup survives Help. A hook that answers Help is called
  // again and must give another answer at some point for Show to return.
  for (;;) {
    QAbstractButton* Pressed = nullptr;
    if (MsgBoxHook()) {
      Pressed = MsgBoxHook()(Box);
    } else {
      Box.exec();
      Pressed = Box.clickedButton();
    }
    if (Pressed != nullptr && Pressed == Help) {
      // Help leaves the box open.
      ShowHelp(FHelpContext);
      continue;
    }
    // A null answer becomes NoButton and ends in mbrCancel, even for a box that has no Cancel
    // button.
    switch (Pressed ? Box.standardButton(Pressed) : QMessageBox::NoButton) {
    case QMessageBox::Ok:
      return TTesselMsgBoxResult::mbrOK;
    case QMessageBox::Yes:
      return TTesselMsgBoxResult::mbrYes;
    case QMessageBox::No:
      return TTesselMsgBoxResult::mbrNo;
    case QMessageBox::Retry:
      return TTesselMsgBoxResult::mbrRetry;
    case QMessageBox::Abort:
      return TTesselMsgBoxResult::mbrAbort;
    case QMessageBox::Ignore:
      return TTesselMsgBoxResult::mbrIgnore;
    default:
      return TTesselMsgBoxResult::mbrCancel;
    }
  }
}

void ShowErrorBox(UStringView AText, TTesselMsgBoxParent AParent) {
  // A QMessageBox can't be created without a QApplication, so console programs and errors before
  // start-up take this path.
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
    std::cerr << ToUtf8(LoadResString(SMsgBoxErrorCaption)) << ": " << ToUtf8(AText) << std::endl;
    return;
  }
  // The owner is the application object, not a widget, so mbpOwner resolves to the active window
  // here.
  TTesselMsgBox Box(QCoreApplication::instance());
  Box.SetParent(AParent);
  Box.SetButtons(TTesselMsgBoxBtns::mbbOK);
  Box.SetCaption(LoadResString(SMsgBoxErrorCaption));
  Box.SetIcon(TTesselMsgBoxIcon::mbiError);
  Box.MsgText().SetText(AText);
  Box.Execute();
}

} // namespace velora
