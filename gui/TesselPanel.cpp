/*
 * Resolves colours, paints two-colour gradients and draws a panel with an optional frame, a
 * background and a caption. A gradient takes two steps: GradientPalette turns the colours, shift
 * and rotation into 256 entries, then GradientPattern picks one entry for each pixel of a
 * fixed-size image that PaintGradient stretches over the target. The margins and gradient objects
 * report changes through OnChange, which the panel's constructor connects to its layout and
 * repainting. Their setters stay silent when the value is unchanged, while Assign reports in any
 * case.
 */
#include "gui/TesselPanel.h"

#include "gui/TesselQtText.h"

#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QStyle>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace velora {

// --- Colours -------------------------------------------------------------------------------

namespace {

// Red sits in the lowest byte: RGB(0x99, 0xB4, 0xD1) is 0xD1B499. QRgb has red and blue the other
// way round, so the two must not be mixed.
constexpr TColor RGB(std::uint32_t R, std::uint32_t G, std::uint32_t B) {
  return static_cast<TColor>(R | (G << 8) | (B << 16));
}

// The platform's defaults of the system colours by index, for a process
// without a QGuiApplication.
constexpr TColor SystemColorDefaults[] = {
    RGB(0xC8, 0xC8, 0xC8), RGB(0x00, 0x00, 0x00), RGB(0x99, 0xB4, 0xD1), RGB(0xBF, 0xCD, 0xDB),
    RGB(0xF0, 0xF0, 0xF0), RGB(0xFF, 0xFF, 0xFF), RGB(0x64, 0x64, 0x64), RGB(0x00, 0x00, 0x00),
    RGB(0x00, 0x00, 0x00), RGB(0x00, 0x00, 0x00), RGB(0xB4, 0xB4, 0xB4), RGB(0xF4, 0xF7, 0xFC),
    RGB(0xAB, 0xAB, 0xAB), RGB(0x00, 0x78, 0xD7), RGB(0xFF, 0xFF, 0xFF), RGB(0xF0, 0xF0, 0xF0),
    RGB(0xA0, 0xA0, 0xA0), RGB(0x6D, 0x6D, 0x6D), RGB(0x00, 0x00, 0x00), RGB(0x00, 0x00, 0x00),
    RGB(0xFF, 0xFF, 0xFF), RGB(0x69, 0x69, 0x69), RGB(0xE3, 0xE3, 0xE3), RGB(0x00, 0x00, 0x00),
    RGB(0xFF, 0xFF, 0xE1)};

// Returns false and leaves AColor untouched when there is no QGuiApplication or the index has no
// palette role here; ResolveColor then turns to the table.
bool PaletteColor(std::uint32_t AIndex, QColor& AColor) {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
    return false;
  }
  const QPalette Palette = QGuiApplication::palette();
  switch (AIndex) {
  case 1:
  case 4:
    AColor = Palette.color(QPalette::Window);
    return true;
  case 5:
    AColor = Palette.color(QPalette::Base);
    return true;
  case 7:
  case 8:
    AColor = Palette.color(QPalette::WindowText);
    return true;
  case 13:
    AColor = Palette.color(QPalette::Highlight);
    return true;
  case 14:
    AColor = Palette.color(QPalette::HighlightedText);
    return true;
  case 15:
    AColor = Palette.color(QPalette::Button);
    return true;
  case 16:
    AColor = Palette.color(QPalette::Dark);
    return true;
  case 17:
    AColor = Palette.color(QPalette::Disabled, QPalette::WindowText);
    return true;
  case 18:
    AColor = Palette.color(QPalette::ButtonText);
    return true;
  case 20:
    AColor = Palette.color(QPalette::Light);
    return true;
  case 21:
    AColor = Palette.color(QPalette::Shadow);
    return true;
  case 22:
    AColor = Palette.color(QPalette::Midlight);
    return true;
  case 23:
    AColor = Palette.color(QPalette::ToolTipText);
    return true;
  case 24:
    AColor = Palette.color(QPalette::ToolTipBase);
    return true;
  default:
    return false;
  }
}

} // namespace

// A value of zero or more is a plain colour, reduced to its three channel bytes. A negative one is
// a system colour whose low byte is the index.
TColor ResolveColor(TColor AColor) {
  if (AColor >= 0) {
    return AColor & 0xFFFFFF;
  }
  const std::uint32_t Index = static_cast<std::uint32_t>(AColor) & 0xFF;
  QColor FromPalette;
  if (PaletteColor(Index, FromPalette)) {
    return RGB(static_cast<std::uint32_t>(FromPalette.red()),
               static_cast<std::uint32_t>(FromPalette.green()),
               static_cast<std::uint32_t>(FromPalette.blue()));
  }
  // The table has 25 entries, so an index from 25 up gives 0, which is black.
  return Index < std::size(SystemColorDefaults) ? SystemColorDefaults[Index] : 0;
}

QColor ToQColor(TColor AColor) {
  const TColor C = ResolveColor(AColor);
  return QColor(C & 0xFF, (C >> 8) & 0xFF, (C >> 16) & 0xFF);
}

// --- The gradient painter ------------------------------------------------------------------------

namespace {

// Shift and rotation are percentages. Beyond 100 the blends would overshoot the two colours and
// leave the 0 to 255 range of a channel.
std::int32_t Clamp100(std::int32_t AValue) { return std::clamp(AValue, -100, 100); }

// A × B / C rounded to the nearest integer, halves away from zero.
std::int32_t MulDiv(std::int32_t A, std::int32_t B, std::int32_t C) {
  // Widened before multiplying so that the product can't overflow 32 bits.
  const std::int64_t Product = static_cast<std::int64_t>(A) * B;
  // Doubling both sides adds the half without fractions: 255 × 50 / 100 becomes (25500 + 100) /
  // 200 = 128 for the exact 127.5. C must be positive.
  const std::int64_t Magnitude = (std::llabs(Product) * 2 + C) / (2 * static_cast<std::int64_t>(C));
  return static_cast<std::int32_t>(Product < 0 ? -Magnitude : Magnitude);
}

// ANumerator / ADenominator (positive) rounded to the nearest integer, halves to even.
std::int32_t DivRoundHalfEven(std::int32_t ANumerator, std::int32_t ADenominator) {
  // Division truncates towards zero, so the correction below moves away from zero by the
  // numerator's sign. 2550 / 100 leaves 25 and a tie, and the odd 25 becomes 26; 7650 / 100 ties
  // at the even 76 and stays.
  std::int32_t Quotient = ANumerator / ADenominator;
  const std::int32_t Remainder = ANumerator % ADenominator;
  const std::int32_t Twice = std::abs(Remainder) * 2;
  if (Twice > ADenominator || (Twice == ADenominator && Quotient % 2 != 0)) {
    Quotient += ANumerator < 0 ? -1 : 1;
  }
  return Quotient;
}

// The root of a whole number never lies exactly on a half, so the treatment of ties has no effect.
std::int32_t RoundRoot(std::int32_t ASquare) {
  return static_cast<std::int32_t>(std::nearbyint(std::sqrt(static_cast<double>(ASquare))));
}

struct TChannels {
  std::int32_t C[3];
};

TChannels Channels(TColor AColor) {
  const TColor V = ResolveColor(AColor);
  return {{V & 0xFF, (V >> 8) & 0xFF, (V >> 16) & 0xFF}};
}

// Narrows without clamping. GradientPalette only passes values between its two end colours, which
// fit a byte.
TGradientRGB ToRGB(const std::int32_t AValue[3]) {
  return {static_cast<std::uint8_t>(AValue[0]), static_cast<std::uint8_t>(AValue[1]),
          static_cast<std::uint8_t>(AValue[2])};
}

} // namespace

TGradientPalette GradientPalette(TColor AColorBegin, TColor AColorEnd, TTesselGradientShift AShift,
                                 TTesselGradientRotation ARotation) {
  TChannels Begin = Channels(AColorBegin);
  TChannels End = Channels(AColorEnd);
  const std::int32_t Shift = Clamp100(AShift);
  for (int K = 0; K < 3; ++K) {
    // A positive shift moves the begin colour towards the end colour, a negative one the end
    // towards the begin. For a channel running from 0 to 200, shift 25 starts it at 50 and shift
    // -25 ends it at 150. At 100 or -100 both ends are equal and the palette is one colour.
    if (Shift > 0) {
      Begin.C[K] += MulDiv(End.C[K] - Begin.C[K], Shift, 100);
    } else if (Shift < 0) {
      End.C[K] -= MulDiv(End.C[K] - Begin.C[K], -Shift, 100);
    }
  }
  std::int32_t D[3];
  for (int K = 0; K < 3; ++K) {
    D[K] = End.C[K] - Begin.C[K];
  }
  // Scales the rotation to palette steps: 50 gives 127.5, rounded to the even 128. Only rotation 0
  // gives 0, since 1 already yields 3.
  const std::int32_t G = DivRoundHalfEven(255 * Clamp100(ARotation), 100);
  TGradientPalette P;
  std::int32_t V[3];
  if (G == 0) {
    for (std::int32_t I = 0; I <= 255; ++I) {
      for (int K = 0; K < 3; ++K) {
        // Multiplying before dividing keeps the precision and makes index 255 hit the end colour
        // exactly.
        V[K] = Begin.C[K] + I * D[K] / 255;
      }
      P[static_cast<std::size_t>(I)] = ToRGB(V);
    }
  } else if (G > 0) {
    // The palette rises from begin to end at index N, then falls back to begin at 255. Rotation 50
    // puts the end colour at 127. At rotation 100 N is 0, but the division by N is never reached
    // because I < 0 is false, and the palette runs from end to begin.
    const std::int32_t N = 255 - G;
    for (std::int32_t I = 0; I <= 255; ++I) {
      for (int K = 0; K < 3; ++K) {
        V[K] = I < N ? Begin.C[K] + I * D[K] / N : Begin.C[K] + (255 - I) * D[K] / G;
      }
      P[static_cast<std::size_t>(I)] = ToRGB(V);
    }
  } else {
    // The mirror case: from the end colour down to begin at index M, then back to end at 255. At
    // rotation -100 M is 255 and the first branch takes every index, so the zero divisor 255 - M
    // is never used.
    const std::int32_t M = -G;
    for (std::int32_t I = 0; I <= 255; ++I) {
      for (int K = 0; K < 3; ++K) {
        V[K] = I <= M ? End.C[K] - I * D[K] / M : End.C[K] - (255 - I) * D[K] / (255 - M);
      }
      P[static_cast<std::size_t>(I)] = ToRGB(V);
    }
  }
  return P;
}

// The sizes are chosen so that the indexes span the palette. In a 181-pixel quarter circle the far
// corner is √(180² + 180²) ≈ 254.6 away, which rounds to 255. A change here needs a matching
// change in GradientPatternIndex.
QSize GradientPatternSize(TTesselGradientStyle AStyle) {
  using S = TTesselGradientStyle;
  switch (AStyle) {
  case S::gsRadialC:
    return {362, 362};
  case S::gsRadialT:
  case S::gsRadialB:
    return {362, 181};
  case S::gsRadialL:
  case S::gsRadialR:
    return {181, 362};
  case S::gsRadialTL:
  case S::gsRadialTR:
  case S::gsRadialBL:
  case S::gsRadialBR:
    return {181, 181};
  // One pixel across is enough where the colour varies along a single axis, since painting
  // stretches the image.
  case S::gsLinearH:
    return {256, 1};
  case S::gsLinearV:
    return {1, 256};
  // Reflected H varies along Y, whereas linear H varies along X.
  case S::gsReflectedH:
    return {1, 512};
  case S::gsReflectedV:
    return {512, 1};
  case S::gsDiagonalLF:
  case S::gsDiagonalLB:
    return {128, 129};
  case S::gsDiagonalRF:
  case S::gsDiagonalRB:
  case S::gsDiamond:
  case S::gsButterfly:
    return {256, 256};
  case S::gsArrowL:
  case S::gsArrowR:
    return {129, 256};
  case S::gsArrowU:
  case S::gsArrowD:
    return {256, 129};
  case S::gsRadialRect:
    return {512, 512};
  // The default QSize counts as empty, so GradientPattern returns a null image for this style.
  case S::gsGlass:
    return {};
  }
  return {};
}

std::int32_t GradientPatternIndex(TTesselGradientStyle AStyle, std::int32_t X, std::int32_t Y) {
  using S = TTesselGradientStyle;
  // Distances from the centre line of the 362-pixel radial patterns.
  const std::int32_t DX = X <= 180 ? 180 - X : X - 181;
  // Rows 180 and 181 both get distance 0, which makes the even-sized pattern symmetrical; row 0
  // and row 361 both get 180.
  const std::int32_t DY = Y <= 180 ? 180 - Y : Y - 181;
  std::int32_t Index = 0;
  switch (AStyle) {
  case S::gsRadialC:
    Index = RoundRoot(DX * DX + DY * DY);
    break;
  case S::gsRadialT:
    // The half and quarter circles measure from an edge or corner instead of the middle, so index
    // 0, the unrotated begin colour, lies there.
    Index = RoundRoot(DX * DX + Y * Y);
    break;
  case S::gsRadialB:
    Index = RoundRoot(DX * DX + (180 - Y) * (180 - Y));
    break;
  case S::gsRadialL:
    Index = RoundRoot(X * X + DY * DY);
    break;
  case S::gsRadialR:
    Index = RoundRoot((180 - X) * (180 - X) + DY * DY);
    break;
  case S::gsRadialTL:
    Index = RoundRoot(X * X + Y * Y);
    break;
  case S::gsRadialTR:
    Index = RoundRoot((180 - X) * (180 - X) + Y * Y);
    break;
  case S::gsRadialBL:
    Index = RoundRoot(X * X + (180 - Y) * (180 - Y));
    break;
  case S::gsRadialBR:
    Index = RoundRoot((180 - X) * (180 - X) + (180 - Y) * (180 - Y));
    break;
  case S::gsLinearH:
    Index = X;
    break;
  case S::gsLinearV:
    Index = Y;
    break;
  case S::gsReflectedH:
    // Falls from 255 at row 0 to 0 at rows 255 and 256, then climbs to 255 at row 511.
    Index = Y <= 255 ? 255 - Y : Y - 256;
    break;
  case S::gsReflectedV:
    Index = X <= 255 ? 255 - X : X - 256;
    break;
  case S::gsDiagonalLF:
    // The largest sum is 127 + 128 = 255, which is why this pattern is 128 by 129 pixels.
    Index = X + Y;
    break;
  case S::gsDiagonalLB:
    Index = 127 - X + Y;
    break;
  case S::gsDiagonalRF:
    // Zero where X + Y is 255, the diagonal from bottom left to top right, growing to 255 in the
    // other two corners.
    Index = X + Y <= 254 ? 255 - X - Y : X + Y - 255;
    break;
  case S::gsDiagonalRB:
    Index = std::abs(X - Y);
    break;
  case S::gsArrowL:
    // Zero at the middle of the right edge, where rows 127 and 128 meet X = 128, and 255 in both
    // left corners. The other arrows are this shape turned or mirrored.
    Index = Y < 128 ? 255 - Y - X : Y - X;
    break;
  case S::gsArrowR:
    Index = Y < 128 ? 127 + X - Y : X + Y - 128;
    break;
  case S::gsArrowU:
    Index = X < 128 ? 255 - Y - X : X - Y;
    break;
  case S::gsArrowD:
    Index = X < 128 ? 127 + Y - X : X + Y - 128;
    break;
  case S::gsDiamond:
    // Each quadrant has its own formula; they give 1 at the four centre pixels and 255 in the
    // corners.
    if (Y < 128) {
      Index = X < 128 ? 255 - Y - X : X - Y;
    } else {
      Index = X < 128 ? Y - X : X + Y - 255;
    }
    break;
  case S::gsButterfly:
    // Highest at the middle of the top and bottom edges, lowest at the middle of the left and
    // right ones: (127, 0) gives 255 and (0, 128) gives 0.
    if (Y < 128) {
      Index = X < 128 ? 128 + X - Y : 383 - X - Y;
    } else {
      Index = X < 128 ? X + Y - 128 : 128 + Y - X;
    }
    break;
  case S::gsRadialRect:
    // The distance to the nearest edge, so index 0 is the rim and 255 the centre, the reverse of
    // gsRadialC.
    Index = std::min({X, Y, 511 - X, 511 - Y});
    break;
  case S::gsGlass:
    break;
  }
  // Every pixel of the patterns' sizes falls inside the palette; a point
  // outside them is kept there too.
  return std::clamp(Index, 0, 255);
}

QImage GradientPattern(TTesselGradientStyle AStyle, const TGradientPalette& APalette) {
  const QSize Size = GradientPatternSize(AStyle);
  if (Size.isEmpty()) {
    return {};
  }
  QImage Image(Size, QImage::Format_RGB32);
  for (int Y = 0; Y < Size.height(); ++Y) {
    // Format_RGB32 stores one 32-bit QRgb per pixel, which the cast relies on.
    auto* Line = reinterpret_cast<QRgb*>(Image.scanLine(Y));
    for (int X = 0; X < Size.width(); ++X) {
      const TGradientRGB& C = APalette[static_cast<std::size_t>(GradientPatternIndex(AStyle, X, Y))];
      Line[X] = qRgb(C.R, C.G, C.B);
    }
  }
  return Image;
}

void PaintGradient(QPainter& ACanvas, const QRect& ARect, TColor AColorBegin, TColor AColorEnd,
                   TTesselGradientStyle AStyle, TTesselGradientShift AShift,
                   TTesselGradientRotation ARotation) {
  // Nothing is drawn for gsGlass, so the target keeps what it showed before.
  if (ARect.isEmpty() || AStyle == TTesselGradientStyle::gsGlass) {
    return;
  }
  const QImage Pattern =
      GradientPattern(AStyle, GradientPalette(AColorBegin, AColorEnd, AShift, ARotation));
  ACanvas.save();
  // Without smoothing the stretched image contains palette colours only. The save and restore
  // around it keep the caller's render hints.
  ACanvas.setRenderHint(QPainter::SmoothPixmapTransform, false);
  ACanvas.drawImage(ARect, Pattern);
  ACanvas.restore();
}

// --- Margins and gradient ---------------------------------------------------------------------

void TTesselBorderMargins::Change() {
  // Empty while no owner has connected itself, and again once the panel's destructor has run.
  if (OnChange) {
    OnChange();
  }
}

void TTesselBorderMargins::SetLeft(std::int32_t AValue) {
  if (FLeft != AValue) {
    FLeft = AValue;
    Change();
  }
}

void TTesselBorderMargins::SetTop(std::int32_t AValue) {
  if (FTop != AValue) {
    FTop = AValue;
    Change();
  }
}

void TTesselBorderMargins::SetRight(std::int32_t AValue) {
  if (FRight != AValue) {
    FRight = AValue;
    Change();
  }
}

void TTesselBorderMargins::SetBottom(std::int32_t AValue) {
  if (FBottom != AValue) {
    FBottom = AValue;
    Change();
  }
}

// Writes the fields directly to notify once instead of up to four times. OnChange isn't copied, so
// each object keeps reporting to its own owner.
void TTesselBorderMargins::Assign(const TTesselBorderMargins& ASource) {
  FLeft = ASource.FLeft;
  FTop = ASource.FTop;
  FRight = ASource.FRight;
  FBottom = ASource.FBottom;
  Change();
}

void TTesselGradient::Change() {
  if (OnChange) {
    OnChange();
  }
}

void TTesselGradient::SetColorBegin(TColor AValue) {
  if (FColorBegin != AValue) {
    FColorBegin = AValue;
    Change();
  }
}

void TTesselGradient::SetColorEnd(TColor AValue) {
  if (FColorEnd != AValue) {
    FColorEnd = AValue;
    Change();
  }
}

void TTesselGradient::SetEnabled(bool AValue) {
  if (FEnabled != AValue) {
    FEnabled = AValue;
    Change();
  }
}

void TTesselGradient::SetStyle(TTesselGradientStyle AValue) {
  if (FStyle != AValue) {
    FStyle = AValue;
    Change();
  }
}

void TTesselGradient::SetShift(TTesselGradientShift AValue) {
  // Clamped before the comparison, so setting 150 when the shift is already 100 counts as no
  // change.
  AValue = Clamp100(AValue);
  if (FShift != AValue) {
    FShift = AValue;
    Change();
  }
}

void TTesselGradient::SetRotation(TTesselGradientRotation AValue) {
  AValue = Clamp100(AValue);
  if (FRotation != AValue) {
    FRotation = AValue;
    Change();
  }
}

void TTesselGradient::Assign(const TTesselGradient& ASource) {
  FColorBegin = ASource.FColorBegin;
  FColorEnd = ASource.FColorEnd;
  FEnabled = ASource.FEnabled;
  FStyle = ASource.FStyle;
  FShift = ASource.FShift;
  FRotation = ASource.FRotation;
  Change();
}

// Doesn't look at FEnabled; the caller decides, as paintEvent does.
void TTesselGradient::Paint(QPainter& ACanvas, const QRect& ARect) const {
  PaintGradient(ACanvas, ARect, FColorBegin, FColorEnd, FStyle, FShift, FRotation);
}

// --- The panel -------------------------------------------------------------------------------------

TTesselPanel::TTesselPanel(QWidget* AParent) : QWidget(AParent) {
  // Tells Qt that paintEvent fills the widget itself, so the background isn't erased first.
  // SetParentBackground keeps this attribute opposite to its flag.
  setAttribute(Qt::WA_OpaquePaintEvent, true);
  resize(185, 41);
  // Margins move the children as well as needing a repaint; the gradient below only affects
  // painting.
  FBorderMargins.OnChange = [this] {
    UpdateMargins();
    update();
  };
  FGradient.OnChange = [this] { update(); };
}

TTesselPanel::~TTesselPanel() {
  // The callbacks capture this, so they are cut before the panel's members are torn down.
  FBorderMargins.OnChange = nullptr;
  FGradient.OnChange = nullptr;
}

void TTesselPanel::SetAlignment(TAlignment AValue) {
  if (FAlignment != AValue) {
    FAlignment = AValue;
    update();
  }
}

void TTesselPanel::SetCaption(UStringView AValue) {
  if (FCaption != AValue) {
    FCaption = UString(AValue);
    update();
  }
}

QString TTesselPanel::CaptionText() const { return ToQString(FCaption); }

void TTesselPanel::SetCaptionText(const QString& AValue) { SetCaption(FromQString(AValue)); }

void TTesselPanel::SetColor(TColor AValue) {
  if (FColor != AValue) {
    FColor = AValue;
    update();
  }
}

void TTesselPanel::SetFrameColor(TColor AValue) {
  if (FFrameColor != AValue) {
    FFrameColor = AValue;
    update();
  }
}

void TTesselPanel::SetParentBackground(bool AValue) {
  if (FParentBackground != AValue) {
    FParentBackground = AValue;
    setAttribute(Qt::WA_OpaquePaintEvent, !AValue);
    update();
  }
}

void TTesselPanel::SetShowFrame(bool AValue) {
  if (FShowFrame != AValue) {
    FShowFrame = AValue;
    // The frame takes a pixel of the children's room on every side.
    UpdateMargins();
    update();
  }
}

// Must run after either the margins or the frame change. A left margin of 5 becomes 6 with the
// frame. The result places child layouts only; paintEvent works on the full rect().
void TTesselPanel::UpdateMargins() {
  const int Frame = FShowFrame ? 1 : 0;
  setContentsMargins(FBorderMargins.Left() + Frame, FBorderMargins.Top() + Frame,
                     FBorderMargins.Right() + Frame, FBorderMargins.Bottom() + Frame);
}

void TTesselPanel::paintEvent(QPaintEvent*) {
  QPainter Painter(this);
  QRect R = rect();
  if (FShowFrame) {
    Painter.setPen(QPen(ToQColor(FFrameColor), 1));
    Painter.setBrush(Qt::NoBrush);
    // A one-pixel pen draws the right and bottom lines just past the rectangle's size, so a 185 by
    // 41 panel needs 184 by 40 to keep them visible.
    Painter.drawRect(R.adjusted(0, 0, -1, -1));
    // Keeps the background off the frame just drawn.
    R.adjust(1, 1, -1, -1);
  }
  if (!FParentBackground) {
    if (FGradient.Enabled()) {
      FGradient.Paint(Painter, R);
    } else {
      Painter.fillRect(R, ToQColor(FColor));
    }
  }
  if (!FCaption.empty()) {
    Painter.setFont(font());
    Painter.setPen(palette().color(QPalette::WindowText));
    // The caption is centred vertically by hand: in a framed panel 41 high, R starts at 1 and is
    // 39 high, so a 16-pixel line starts at (1 + 40 - 16) / 2 = 12.
    const int LineHeight = Painter.fontMetrics().height();
    // Bottom exclusive, the line's top rounded towards zero.
    const int Top = (R.top() + (R.top() + R.height()) - LineHeight) / 2;
    const QRect Line(R.left(), Top, R.width(), LineHeight);
    Qt::Alignment Horizontal = Qt::AlignHCenter;
    if (FAlignment == TAlignment::taLeftJustify) {
      Horizontal = Qt::AlignLeft;
    } else if (FAlignment == TAlignment::taRightJustify) {
      Horizontal = Qt::AlignRight;
    }
    // visualAlignment swaps left and right in a right-to-left layout. AlignTop fits because Line
    // already has its vertical place, and without a mnemonic flag an ampersand is drawn as it is.
    Painter.drawText(Line,
                     static_cast<int>(QStyle::visualAlignment(layoutDirection(), Horizontal) |
                                      Qt::AlignTop) |
                         Qt::TextSingleLine | Qt::TextExpandTabs,
                     ToQString(FCaption));
  }
}

} // namespace velora
