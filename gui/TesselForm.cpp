/*
 * Ties a dialog's showing and hiding to a storage component. setVisible is the hub: on the way to
 * visible it reads the linked properties, settles the size and applies the stored placement, and
 * on the way to hidden it writes both back before Qt hides the window. Changing window flags makes
 * Qt hide the window through the same setVisible, so such code runs under FChangingFlags, which
 * turns the loading and saving off. Closing by the user and the end of a session both depend on
 * CloseQuery, where an exception counts as a refusal.
 */
#include "gui/TesselForm.h"

#include "foundation/TesselExceptions.h"
#include "foundation/TesselStrUtils.h"
#include "gui/TesselMsgBox.h"

#include <QApplication>
#include <QCloseEvent>
#include <QSessionManager>

namespace velora {

namespace {

// Sets a flag for the lifetime of the object, also when it is left by an exception.
class TFlagScope {
public:
  explicit TFlagScope(bool& AFlag) : FFlag(AFlag) { FFlag = true; }
  // Clears the flag instead of restoring its former value, so two scopes on the same flag must not
  // overlap.
  ~TFlagScope() { FFlag = false; }
  TFlagScope(const TFlagScope&) = delete;
  TFlagScope& operator=(const TFlagScope&) = delete;

private:
  bool& FFlag;
};

} // namespace

TTesselForm::TTesselForm(QWidget* AParent, Qt::WindowFlags AFlags) : QDialog(AParent, AFlags) {
  // Without a QApplication the form works but reports neither focus changes nor session questions.
  // Passing this as the context ends the connections with the form.
  if (auto* App = qobject_cast<QApplication*>(QCoreApplication::instance())) {
    connect(App, &QApplication::focusChanged, this, [this](QWidget*, QWidget* ANow) {
      // The signal covers the whole application, so controls of other windows are filtered out
      // here; ANow is null when no widget has the focus.
      if (ANow != nullptr && ANow->window() == this && OnFocusChanged) {
        OnFocusChanged(*this, ANow);
      }
    });
#if QT_CONFIG(sessionmanager)
    connect(App, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& AManager) {
      // The form is asked first, even if the session manager then allows no interaction and the
      // refusal has no effect.
      if (!HandleQueryEndSession() && AManager.allowsInteraction()) {
        AManager.cancel();
      }
    });
#endif
  }
}

TTesselForm::~TTesselForm() = default;

void TTesselForm::SetStorageKey(UStringView AValue) { FStorageKey = TrimChars(AValue, u"\\/"); }

void TTesselForm::SetBorderStyle(TFormBorderStyle AValue) {
  if (FBorderStyle != AValue) {
    FBorderStyle = AValue;
    ApplyBorderStyle();
  }
}

void TTesselForm::ApplyBorderStyle() {
  const TFlagScope Changing(FChangingFlags);
  const bool Tool = FBorderStyle == TFormBorderStyle::bsToolWindow ||
                    FBorderStyle == TFormBorderStyle::bsSizeToolWin;
  setWindowFlag(Qt::Tool, Tool);
  setWindowFlag(Qt::FramelessWindowHint, FBorderStyle == TFormBorderStyle::bsNone);
}

bool TTesselForm::IsSizeable() const {
  // setFixedSize makes the minimum and maximum equal, so a form fixed that way counts as not
  // sizeable whatever its border style.
  return (FBorderStyle == TFormBorderStyle::bsSizeable ||
          FBorderStyle == TFormBorderStyle::bsSizeToolWin) &&
         minimumSize() != maximumSize();
}

void TTesselForm::Loaded() {
  if (!FLoaded) {
    // Set before reading, so a failed read is not repeated at the next showing and a nested call
    // returns at once.
    FLoaded = true;
    FRestored = false;
    LoadProperties();
  }
}

bool TTesselForm::CacheQuery() {
  bool CanCache = true;
  if (OnCacheQuery) {
    OnCacheQuery(*this, CanCache);
  }
  return CanCache;
}

void TTesselForm::DisableRedraw() { setUpdatesEnabled(false); }

void TTesselForm::DisableRedraw(QWidget* AControl) {
  if (AControl != nullptr) {
    AControl->setUpdatesEnabled(false);
  }
}

void TTesselForm::EnableRedraw() { setUpdatesEnabled(true); }

void TTesselForm::EnableRedraw(QWidget* AControl) {
  if (AControl != nullptr) {
    AControl->setUpdatesEnabled(true);
  }
}

void TTesselForm::ShowTopMost() {
  // This first showing goes through setVisible with FChangingFlags still false, so properties and
  // placement are loaded before the flag change below.
  show();
  if (windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
    raise();
    return;
  }
  const TFlagScope Changing(FChangingFlags);
  const QRect Geometry = geometry();
  const bool WithoutActivating = testAttribute(Qt::WA_ShowWithoutActivating);
  // A changed window flag hides the window; it comes back where it was.
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  // Keeps the reappearing window from taking the focus; the form's own setting is put back
  // afterwards.
  setAttribute(Qt::WA_ShowWithoutActivating, true);
  setGeometry(Geometry);
  QDialog::setVisible(true);
  setAttribute(Qt::WA_ShowWithoutActivating, WithoutActivating);
}

bool TTesselForm::HandleQueryEndSession() {
  const TFlagScope Querying(FQueryEndSession);
  try {
    return CloseQuery();
  } catch (const std::exception& E) {
    HandleException(E);
    return false;
  }
}

bool TTesselForm::CloseQuery() { return true; }

std::int32_t TTesselForm::ShowState() const {
  const Qt::WindowStates State = windowState();
  // Minimised is tested first because a window can be minimised and maximised at once. Full screen
  // is reported as maximised and therefore comes back as maximised.
  if (State.testFlag(Qt::WindowMinimized)) {
    return SW_SHOWMINIMIZED;
  }
  if (State.testFlag(Qt::WindowMaximized) || State.testFlag(Qt::WindowFullScreen)) {
    return SW_SHOWMAXIMIZED;
  }
  return SW_SHOWNORMAL;
}

bool TTesselForm::CanStorePlacement() const {
  return FStorage && FStorage->Active() && FStorePlacement && !FStorageKey.empty();
}

void TTesselForm::LoadPlacement() {
  if (!CanStorePlacement()) {
    return;
  }
  TTesselStorage& S = *FStorage;
  const std::int32_t State = ShowState();
  // The present geometry serves as the default for each value, so an entry missing from the
  // storage leaves that edge where it is.
  QRect Normal = State == SW_SHOWNORMAL ? geometry() : normalGeometry();
  if (!Normal.isValid()) {
    Normal = geometry();
  }
  const std::int32_t Left = S.ReadInteger(FStorageKey, u"FormLeft", Normal.left());
  const std::int32_t Top = S.ReadInteger(FStorageKey, u"FormTop", Normal.top());
  std::int32_t Right = Left + Normal.width();
  std::int32_t Bottom = Top + Normal.height();
  if (IsSizeable()) {
    Right = S.ReadInteger(FStorageKey, u"FormRight", Right);
    Bottom = S.ReadInteger(FStorageKey, u"FormBottom", Bottom);
  }
  const std::int32_t NewState = S.ReadInteger(FStorageKey, u"FormState", State);
  // A stored rectangle without area keeps the present size.
  const std::int64_t Width = static_cast<std::int64_t>(Right) - Left;
  const std::int64_t Height = static_cast<std::int64_t>(Bottom) - Top;
  // The differences are taken in 64 bits because stored edges can be any integers: Left -1 and
  // Right 2147483647 give 2147483648, which fails the upper limit and keeps the present size,
  // where 32 bits would overflow.
  if (Width > 0 && Height > 0 && Width <= QWIDGETSIZE_MAX && Height <= QWIDGETSIZE_MAX) {
    setGeometry(Left, Top, static_cast<int>(Width), static_cast<int>(Height));
  } else {
    setGeometry(Left, Top, Normal.width(), Normal.height());
  }
  // Other states, such as full screen, are kept. The state is set after the geometry, so that the
  // rectangle above is the one a maximised window returns to.
  Qt::WindowStates States = windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
  if (NewState == SW_SHOWMINIMIZED) {
    States |= Qt::WindowMinimized;
  } else if (NewState == SW_SHOWMAXIMIZED) {
    States |= Qt::WindowMaximized;
  }
  setWindowState(States);
}

void TTesselForm::SavePlacement() {
  if (!CanStorePlacement()) {
    return;
  }
  TTesselStorage& S = *FStorage;
  const std::int32_t State = ShowState();
  QRect Normal = State == SW_SHOWNORMAL ? geometry() : normalGeometry();
  if (!Normal.isValid()) {
    Normal = geometry();
  }
  S.WriteInteger(FStorageKey, u"FormLeft", Normal.left());
  S.WriteInteger(FStorageKey, u"FormTop", Normal.top());
  // Left plus width, not QRect::right(), which is one less: left 100 and width 640 store 740, and
  // LoadPlacement gets 740 - 100 = 640 back.
  S.WriteInteger(FStorageKey, u"FormRight", Normal.left() + Normal.width());
  S.WriteInteger(FStorageKey, u"FormBottom", Normal.top() + Normal.height());
  S.WriteInteger(FStorageKey, u"FormState", State);
}

void TTesselForm::LoadProperties() {
  if (!FStorage || !FStorage->Active()) {
    return;
  }
  if (FStoreComponents) {
    for (std::int32_t I = 0; I < FStorageLinks.Count(); ++I) {
      const TTesselComponentLink& Link = FStorageLinks.Items(I);
      if (Link.Component() == nullptr) {
        continue;
      }
      for (std::int32_t J = 0; J < Link.Properties().Count(); ++J) {
        const TTesselPropertyLink& Property = Link.Properties().Items(J);
        FStorage->ReadProperty(JoinNonEmpty(FStorageKey, Property.StoredKey(), u"\\"),
                               Property.StoredName(), Link.Component(), Property.Path());
      }
    }
  }
  // Runs after the linked properties, so a handler can override them, and also when
  // StoreComponents is off.
  if (OnLoadProperties) {
    OnLoadProperties(*this);
  }
}

void TTesselForm::SaveProperties() {
  if (!FStorage || !FStorage->Active()) {
    return;
  }
  if (FStoreComponents) {
    for (std::int32_t I = 0; I < FStorageLinks.Count(); ++I) {
      const TTesselComponentLink& Link = FStorageLinks.Items(I);
      if (Link.Component() == nullptr) {
        continue;
      }
      for (std::int32_t J = 0; J < Link.Properties().Count(); ++J) {
        const TTesselPropertyLink& Property = Link.Properties().Items(J);
        // Key, name and path must be formed exactly as in LoadProperties, or the saved value is
        // not found again.
        FStorage->WriteProperty(JoinNonEmpty(FStorageKey, Property.StoredKey(), u"\\"),
                                Property.StoredName(), Link.Component(), Property.Path());
      }
    }
  }
  if (OnSaveProperties) {
    OnSaveProperties(*this);
  }
}

void TTesselForm::setVisible(bool AVisible) {
  if (AVisible && !isVisible() && !FChangingFlags) {
    try {
      Loaded();
      if (!FRestored) {
        // Restored before the window appears, so that it does not jump.
        ensurePolished();
        // A form that was never given a size takes the one its layout asks for; this must come
        // before the size is fixed and used as the placement's default.
        if (!testAttribute(Qt::WA_Resized)) {
          adjustSize();
        }
        if (!IsSizeable()) {
          setFixedSize(size());
        }
        LoadPlacement();
        FRestored = true;
      }
    } catch (const std::exception& E) {
      // Counts as restored, so later showings do not try again and repeat the error box. The
      // window still appears, as the call at the end lies outside the try.
      FRestored = true;
      HandleException(E);
    }
  } else if (!AVisible && isVisible() && !FChangingFlags) {
    try {
      // If this throws, the placement is not saved either, but the window is still hidden.
      SaveProperties();
      SavePlacement();
    } catch (const std::exception& E) {
      HandleException(E);
    }
  }
  QDialog::setVisible(AVisible);
}

void TTesselForm::closeEvent(QCloseEvent* AnEvent) {
  // Stays false when CloseQuery throws, which leaves the form open.
  bool CanClose = false;
  try {
    CanClose = CloseQuery();
  } catch (const std::exception& E) {
    HandleException(E);
  }
  if (CanClose) {
    // QDialog rejects a visible dialog here, which hides it and so leads to the saving in
    // setVisible.
    QDialog::closeEvent(AnEvent);
  } else {
    AnEvent->ignore();
  }
}

void TTesselForm::HandleException(const std::exception& AnError) {
  // The library's own exceptions carry their text as a UString; the what() of others is read as
  // UTF-8.
  const auto* Own = dynamic_cast<const Exception*>(&AnError);
  ShowErrorBox(Own ? Own->Message() : FromUtf8(AnError.what()),
               TTesselMsgBoxParent::mbpActiveWindow);
}

} // namespace velora
