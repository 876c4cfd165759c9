// The base form of both programs.
//
// `TTesselForm` is a QDialog (shown with `show()` it is an ordinary window,
// with `exec()` a modal one) that keeps its placement and the linked properties
// of its components in a storage component (TesselStorage.h), can switch its
// redrawing off, can show itself topmost, and reports focus changes and the
// session manager's question whether the session may end.
//
// Life cycle:
//   - A derived form builds its controls in its constructor, then may call
//     `Loaded()`, which reads the linked properties (`LoadProperties`); the
//     first showing does it otherwise.
//   - The first showing restores the placement (`LoadPlacement`) before the
//     window appears; later showings do not restore again.
//   - Closing (close(), accept(), reject(), done(), hide()) saves the
//     properties and then the placement while the window is still visible;
//     the destructor saves nothing.
//
// Placement and properties are stored only while `Storage` is set and active,
// and the placement only with `StorePlacement` and a non-empty `StorageKey`.
// Placement values under StorageKey: "FormLeft", "FormTop", "FormRight",
// "FormBottom" (the normal, not minimised or maximised, geometry in screen
// coordinates, right and bottom exclusive) and "FormState" (1 normal,
// 2 minimised, 3 maximised). A form whose border style is not sizeable (or
// whose minimum and maximum sizes are equal) restores only its position.
//
// The operations called from Qt's own handling (showing, closing, the session
// query) cannot pass errors out; they give them to `HandleException`, which
// shows them in an error box. Called directly, LoadPlacement, LoadProperties,
// SavePlacement and SaveProperties pass the storage's errors out.
#pragma once

#include "foundation/TesselText.h"
#include "gui/TesselStorage.h"

#include <QDialog>
#include <QPointer>

#include <cstdint>
#include <exception>
#include <functional>

namespace velora {

// The placement's show states, as the system reported them.
inline constexpr std::int32_t SW_SHOWNORMAL = 1;
inline constexpr std::int32_t SW_SHOWMINIMIZED = 2;
inline constexpr std::int32_t SW_SHOWMAXIMIZED = 3;

enum class TFormBorderStyle : std::uint8_t {
  bsNone,
  bsSingle,
  bsSizeable,
  bsDialog,
  bsToolWindow,
  bsSizeToolWin
};

class TTesselForm : public QDialog {
  Q_OBJECT

public:
  using TCacheQueryEvent = std::function<void(TTesselForm& Sender, bool& CanCache)>;
  using TFocusChangedEvent = std::function<void(TTesselForm& Sender, QWidget* AControl)>;
  using TNotifyEvent = std::function<void(TTesselForm& Sender)>;

  explicit TTesselForm(QWidget* AParent = nullptr, Qt::WindowFlags AFlags = {});
  ~TTesselForm() override;

  // Not owned; nullptr once the storage component is freed.
  TTesselStorage* Storage() const noexcept { return FStorage.data(); }
  void SetStorage(TTesselStorage* AStorage) noexcept { FStorage = AStorage; }
  // Leading and trailing "\" and "/" are removed when it is set.
  const UString& StorageKey() const noexcept { return FStorageKey; }
  void SetStorageKey(UStringView AValue);
  TTesselComponentLinks& StorageLinks() noexcept { return FStorageLinks; }
  // Copies the links.
  void SetStorageLinks(const TTesselComponentLinks& AValue) { FStorageLinks.Assign(AValue); }
  bool StorePlacement() const noexcept { return FStorePlacement; }
  void SetStorePlacement(bool AValue) noexcept { FStorePlacement = AValue; }
  bool StoreComponents() const noexcept { return FStoreComponents; }
  void SetStoreComponents(bool AValue) noexcept { FStoreComponents = AValue; }
  // bsSizeable on creation; the other fixed styles keep the size the form has
  // when it is first shown, the tool-window styles make a tool window and
  // bsNone a window without frame.
  TFormBorderStyle BorderStyle() const noexcept { return FBorderStyle; }
  void SetBorderStyle(TFormBorderStyle AValue);
  // Whether the user may resize the form.
  bool IsSizeable() const;

  TCacheQueryEvent OnCacheQuery;
  TFocusChangedEvent OnFocusChanged;
  TNotifyEvent OnLoadProperties;
  TNotifyEvent OnSaveProperties;

  // True only while the form answers the session manager's question.
  bool QueryEndSession() const noexcept { return FQueryEndSession; }
  // The placement has been restored at the first showing.
  bool Restored() const noexcept { return FRestored; }

  // Reads the linked properties once, as after the form's construction.
  void Loaded();
  // True unless an OnCacheQuery handler sets CanCache to false.
  bool CacheQuery();
  // The form's (or the control's) redrawing off and on; they do not nest.
  void DisableRedraw();
  void DisableRedraw(QWidget* AControl);
  void EnableRedraw();
  void EnableRedraw(QWidget* AControl);
  // Shows the form, then keeps it above the other windows without moving or
  // sizing it.
  void ShowTopMost();
  // What the form answers the session manager (QueryEndSession is true meanwhile,
  // also when it fails): CloseQuery.
  bool HandleQueryEndSession();

  virtual void LoadPlacement();
  virtual void LoadProperties();
  virtual void SavePlacement();
  virtual void SaveProperties();
  // Whether the form may close (the session may end); true here.
  virtual bool CloseQuery();

  // The window's show state (SW_SHOWNORMAL, ...).
  std::int32_t ShowState() const;

  void setVisible(bool AVisible) override;

protected:
  void closeEvent(QCloseEvent* AnEvent) override;
  // Errors of the automatic loads and saves; shows them in an error box.
  virtual void HandleException(const std::exception& AnError);

private:
  bool CanStorePlacement() const;
  void ApplyBorderStyle();

  QPointer<TTesselStorage> FStorage;
  UString FStorageKey;
  TTesselComponentLinks FStorageLinks;
  bool FStorePlacement = false;
  bool FStoreComponents = false;
  TFormBorderStyle FBorderStyle = TFormBorderStyle::bsSizeable;
  bool FQueryEndSession = false;
  bool FLoaded = false;
  bool FRestored = false;
  bool FChangingFlags = false;
};

} // namespace velora
