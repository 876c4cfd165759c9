// The panel control and the gradient painter behind it.
//
// `TTesselPanel` is a custom-painted QWidget: an optional one-pixel frame, a
// background that is plain (`Color`) or a gradient, a caption centred
// vertically in one line and inner margins. Child widgets belong in a layout
// of the panel: they are laid out in `contentsRect()`, which is the panel's
// rectangle shrunk by the margins and, with ShowFrame, by one more pixel.
//
// The gradient is drawn by `PaintGradient`: a palette of 256 colours built from
// the two colours, `Shift` and `Rotation`, and a pattern image of a fixed size
// per style whose pixels are palette entries, stretched over the target
// without smoothing. The palette and the pattern are pure functions
// (`GradientPalette`, `GradientPatternIndex`, `GradientPattern`), so they can
// be checked pixel by pixel. `gsGlass` has no pattern: nothing is painted.
#pragma once

#include "foundation/TesselText.h"
#include "platform/Graphics.h"

#include <QImage>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>

class QPainter;

namespace velora {

// System colours as TColor values (negative: the index of the system colour).
inline constexpr TColor clBtnFace = static_cast<TColor>(0xFF00000F);
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clBlue = 0xFF0000;

// The RGB value of a colour, red in the low byte; system colours are taken from
// the application's palette (a fixed table without a QGuiApplication).
TColor ResolveColor(TColor AColor);
QColor ToQColor(TColor AColor);

enum class TTesselGradientStyle : std::uint8_t {
  gsRadialC,
  gsRadialT,
  gsRadialB,
  gsRadialL,
  gsRadialR,
  gsRadialTL,
  gsRadialTR,
  gsRadialBL,
  gsRadialBR,
  gsLinearH,
  gsLinearV,
  gsReflectedH,
  gsReflectedV,
  gsDiagonalLF,
  gsDiagonalLB,
  gsDiagonalRF,
  gsDiagonalRB,
  gsArrowL,
  gsArrowR,
  gsArrowU,
  gsArrowD,
  gsDiamond,
  gsButterfly,
  gsRadialRect,
  gsGlass
};

// −100..100; values outside are taken as the nearest end.
using TTesselGradientShift = std::int32_t;
using TTesselGradientRotation = std::int32_t;

struct TGradientRGB {
  std::uint8_t R = 0;
  std::uint8_t G = 0;
  std::uint8_t B = 0;
  friend bool operator==(const TGradientRGB&, const TGradientRGB&) = default;
};
using TGradientPalette = std::array<TGradientRGB, 256>;

// The palette of two colours (resolved by ResolveColor).
TGradientPalette GradientPalette(TColor AColorBegin, TColor AColorEnd, TTesselGradientShift AShift,
                                 TTesselGradientRotation ARotation);
// The pattern's size; empty for gsGlass.
QSize GradientPatternSize(TTesselGradientStyle AStyle);
// The palette index of the pattern's pixel (x column, y row, inside the size).
std::int32_t GradientPatternIndex(TTesselGradientStyle AStyle, std::int32_t X, std::int32_t Y);
// The pattern image (32 bits per pixel); a null image for gsGlass.
QImage GradientPattern(TTesselGradientStyle AStyle, const TGradientPalette& APalette);
// Fills the rectangle with the gradient, stretched without smoothing.
void PaintGradient(QPainter& ACanvas, const QRect& ARect, TColor AColorBegin, TColor AColorEnd,
                   TTesselGradientStyle AStyle, TTesselGradientShift AShift,
                   TTesselGradientRotation ARotation);

// Inner margins of a panel. Setting a property to a different value raises OnChange.
class TTesselBorderMargins {
public:
  TTesselBorderMargins() = default;
  TTesselBorderMargins(const TTesselBorderMargins&) = delete;
  TTesselBorderMargins& operator=(const TTesselBorderMargins&) = delete;

  std::int32_t Left() const noexcept { return FLeft; }
  std::int32_t Top() const noexcept { return FTop; }
  std::int32_t Right() const noexcept { return FRight; }
  std::int32_t Bottom() const noexcept { return FBottom; }
  void SetLeft(std::int32_t AValue);
  void SetTop(std::int32_t AValue);
  void SetRight(std::int32_t AValue);
  void SetBottom(std::int32_t AValue);
  // Copies every margin and raises OnChange once.
  void Assign(const TTesselBorderMargins& ASource);

  std::function<void()> OnChange;

private:
  void Change();

  std::int32_t FLeft = 0;
  std::int32_t FTop = 0;
  std::int32_t FRight = 0;
  std::int32_t FBottom = 0;
};

// A gradient's settings. Setting a property to a different value raises OnChange.
class TTesselGradient {
public:
  TTesselGradient() = default;
  TTesselGradient(const TTesselGradient&) = delete;
  TTesselGradient& operator=(const TTesselGradient&) = delete;

  TColor ColorBegin() const noexcept { return FColorBegin; }
  void SetColorBegin(TColor AValue);
  TColor ColorEnd() const noexcept { return FColorEnd; }
  void SetColorEnd(TColor AValue);
  bool Enabled() const noexcept { return FEnabled; }
  void SetEnabled(bool AValue);
  TTesselGradientStyle Style() const noexcept { return FStyle; }
  void SetStyle(TTesselGradientStyle AValue);
  TTesselGradientShift Shift() const noexcept { return FShift; }
  // Clamped to −100..100.
  void SetShift(TTesselGradientShift AValue);
  TTesselGradientRotation Rotation() const noexcept { return FRotation; }
  // Clamped to −100..100.
  void SetRotation(TTesselGradientRotation AValue);
  // Copies every property and raises OnChange once.
  void Assign(const TTesselGradient& ASource);

  // PaintGradient with these settings.
  void Paint(QPainter& ACanvas, const QRect& ARect) const;

  std::function<void()> OnChange;

private:
  void Change();

  TColor FColorBegin = clWhite;
  TColor FColorEnd = clBtnFace;
  bool FEnabled = false;
  TTesselGradientStyle FStyle = TTesselGradientStyle::gsRadialC;
  TTesselGradientShift FShift = 0;
  TTesselGradientRotation FRotation = 0;
};

enum class TAlignment : std::uint8_t { taLeftJustify, taRightJustify, taCenter };

class TTesselPanel : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ CaptionText WRITE SetCaptionText)
  Q_PROPERTY(bool ShowFrame READ ShowFrame WRITE SetShowFrame)

public:
  // 185 × 41, opaque, centred caption, plain background in clBtnFace.
  explicit TTesselPanel(QWidget* AParent = nullptr);
  ~TTesselPanel() override;

  TAlignment Alignment() const noexcept { return FAlignment; }
  void SetAlignment(TAlignment AValue);
  // Owned; a change re-aligns the children and repaints.
  TTesselBorderMargins& BorderMargins() noexcept { return FBorderMargins; }
  // Copies the margins.
  void SetBorderMargins(const TTesselBorderMargins& AValue) { FBorderMargins.Assign(AValue); }
  const UString& Caption() const noexcept { return FCaption; }
  void SetCaption(UStringView AValue);
  TColor Color() const noexcept { return FColor; }
  void SetColor(TColor AValue);
  TColor FrameColor() const noexcept { return FFrameColor; }
  void SetFrameColor(TColor AValue);
  // Owned; a change repaints.
  TTesselGradient& Gradient() noexcept { return FGradient; }
  // Copies the gradient.
  void SetGradient(const TTesselGradient& AValue) { FGradient.Assign(AValue); }
  // True: the parent's background shows through (the panel is not opaque and
  // paints neither colour nor gradient).
  bool ParentBackground() const noexcept { return FParentBackground; }
  void SetParentBackground(bool AValue);
  bool ShowFrame() const noexcept { return FShowFrame; }
  void SetShowFrame(bool AValue);

protected:
  void paintEvent(QPaintEvent* AnEvent) override;

private:
  QString CaptionText() const;
  void SetCaptionText(const QString& AValue);
  void UpdateMargins();

  TAlignment FAlignment = TAlignment::taCenter;
  TTesselBorderMargins FBorderMargins;
  UString FCaption;
  TColor FColor = clBtnFace;
  TColor FFrameColor = clWindowText;
  TTesselGradient FGradient;
  bool FParentBackground = false;
  bool FShowFrame = false;
};

} // namespace velora
