// The message box component and the error box.
//
// `TTesselMsgBox` shows a modal QMessageBox with the configured buttons, icon,
// caption and owner window and maps the button pressed to its own result:
//
//     TTesselMsgBox Box(this);
//     Box.SetButtons(TTesselMsgBoxBtns::mbbYesNo);
//     Box.SetIcon(TTesselMsgBoxIcon::mbiQuestion);
//     Box.SetDefaultButton(2); // No
//     Box.MsgText().SetText(u"Soll der Dienst \"%s\" neu gestartet werden?");
//     if (Box.Execute({ServiceName}) == TTesselMsgBoxResult::mbrYes) ...
//
// The Help button (HelpButton) leaves the box open and calls the help handler
// with HelpContext; the default handler opens the manual (the URL given by
// `SetManualURL`, else the environment variable VELORA_MANUAL_URL).
//
// Tests answer boxes without showing them: a hook set by `SetMsgBoxHook` gets
// the box, fully set up, instead of its modal run and returns the button it
// "presses" (nullptr: the box was closed, as by Escape).
#pragma once

#include "foundation/TesselFormat.h"
#include "foundation/TesselResources.h"
#include "foundation/TesselStringList.h"
#include "foundation/TesselText.h"

#include <QObject>

#include <cstdint>
#include <functional>

class QAbstractButton;
class QMessageBox;
class QWidget;

namespace velora {

VELORA_RESOURCESTRING(SMsgBoxErrorCaption, u"Fehler");

enum class TTesselMsgBoxBtns : std::uint8_t {
  mbbOK,
  mbbOKCancel,
  mbbYesNo,
  mbbYesNoCancel,
  mbbRetryCancel,
  mbbAbortRetryIgnore
};
enum class TTesselMsgBoxIcon : std::uint8_t { mbiQuestion, mbiExclamation, mbiInformation, mbiError };
enum class TTesselMsgBoxParent : std::uint8_t {
  mbpApplication,
  mbpMainWindow,
  mbpActiveWindow,
  mbpOwner
};
enum class TTesselMsgBoxResult : std::uint8_t {
  mbrOK,
  mbrCancel,
  mbrYes,
  mbrNo,
  mbrRetry,
  mbrAbort,
  mbrIgnore
};

// Instead of the modal run: returns the button pressed, nullptr for a box closed
// without one. Called again after the Help button.
using TTesselMsgBoxHook = std::function<QAbstractButton*(QMessageBox& ABox)>;
// Installs the hook (an empty one restores the real boxes); returns the old one.
TTesselMsgBoxHook SetMsgBoxHook(TTesselMsgBoxHook AHook);

// Opens the application's help at a context number.
using TTesselHelpHandler = std::function<void(std::int32_t AHelpContext)>;
// An empty handler restores the default (the manual's URL).
TTesselHelpHandler SetHelpHandler(TTesselHelpHandler AHandler);
void SetManualURL(UStringView AURL);
// The manual's URL: the one set, else VELORA_MANUAL_URL, else empty.
UString ManualURL();
// Calls the help handler.
void ShowHelp(std::int32_t AHelpContext);

// The window mbpMainWindow names (nullptr: none, the active window stands in).
void SetMainForm(QWidget* AForm);
QWidget* MainForm();

class TTesselMsgBox : public QObject {
  Q_OBJECT
  // For the form translation: the caption and the lines of the text.
  Q_PROPERTY(QString Caption READ CaptionText WRITE SetCaptionText)
  Q_PROPERTY(QStringList MsgText READ MsgTextLines WRITE SetMsgTextLines)

public:
  explicit TTesselMsgBox(QObject* AOwner = nullptr);
  ~TTesselMsgBox() override;

  TTesselMsgBoxBtns Buttons() const noexcept { return FButtons; }
  void SetButtons(TTesselMsgBoxBtns AValue) noexcept { FButtons = AValue; }
  // "Fehler" on creation.
  const UString& Caption() const noexcept { return FCaption; }
  void SetCaption(UStringView AValue) { FCaption = UString(AValue); }
  // 2, 3 or 4 makes that button the default; any other value the first.
  std::int32_t DefaultButton() const noexcept { return FDefaultButton; }
  void SetDefaultButton(std::int32_t AValue) noexcept { FDefaultButton = AValue; }
  bool HelpButton() const noexcept { return FHelpButton; }
  void SetHelpButton(bool AValue) noexcept { FHelpButton = AValue; }
  std::int32_t HelpContext() const noexcept { return FHelpContext; }
  void SetHelpContext(std::int32_t AValue) noexcept { FHelpContext = AValue; }
  TTesselMsgBoxIcon Icon() const noexcept { return FIcon; }
  void SetIcon(TTesselMsgBoxIcon AValue) noexcept { FIcon = AValue; }
  // Owned; the box shows its lines, each ended by a line break.
  TStringList& MsgText() noexcept { return FMsgText; }
  const TStringList& MsgText() const noexcept { return FMsgText; }
  // Copies the lines.
  void SetMsgText(const TStrings& AValue) { FMsgText.Assign(AValue); }
  TTesselMsgBoxParent Parent() const noexcept { return FParent; }
  void SetParent(TTesselMsgBoxParent AValue) noexcept { FParent = AValue; }

  // Shows the text of MsgText.
  TTesselMsgBoxResult Execute();
  // Shows the text of MsgText formatted with the arguments (EConvertError when
  // they do not fit).
  TTesselMsgBoxResult Execute(TFormatArgs AArgs);

  // The window the box is shown over for the Parent setting (nullptr: none).
  QWidget* OwnerWindow() const;

private:
  QString CaptionText() const;
  void SetCaptionText(const QString& AValue);
  QStringList MsgTextLines() const;
  void SetMsgTextLines(const QStringList& AValue);
  TTesselMsgBoxResult Show(const UString& AText);

  TTesselMsgBoxBtns FButtons = TTesselMsgBoxBtns::mbbOK;
  UString FCaption;
  std::int32_t FDefaultButton = 1;
  bool FHelpButton = false;
  std::int32_t FHelpContext = 0;
  TTesselMsgBoxIcon FIcon = TTesselMsgBoxIcon::mbiError;
  TStringList FMsgText;
  TTesselMsgBoxParent FParent = TTesselMsgBoxParent::mbpApplication;
};

// Shows AText in an error box (OK, "Fehler", the error icon) over the window
// AParent names. Without a QApplication the text goes to standard error.
void ShowErrorBox(UStringView AText,
                  TTesselMsgBoxParent AParent = TTesselMsgBoxParent::mbpApplication);

} // namespace velora
