/*
 * Checks gradient drawing and the panel that uses it by exact numbers and pixels. Two colours, a
 * shift and a rotation give a palette of 256 entries; a style maps each pixel of its pattern to an
 * index into it; the resulting image is stretched over the target, and the panel puts frame and
 * caption around and on it. The tests follow these stages in that order, so a failure in an early
 * one explains those after it. Gradient and margins report their changes through a callback. The
 * last test covers report date formats and the start and end of the graphics service.
 */
#include "gui/TesselPanel.h"

#include "gui/TesselGdiPlus.h"
#include "gui/TesselQtText.h"
#include "tests/gui/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPainter>

namespace velora {
namespace {

using S = TTesselGradientStyle;

// Red sits in the lowest byte and blue in the third, so RGBColor(0, 0, 255) is 0xFF0000. Values
// outside 0 to 255 would spill into the neighbouring channel.
constexpr TColor RGBColor(int R, int G, int B) { return R | (G << 8) | (B << 16); }

// From black to white, entry i of a plain palette is grey i, which lets a test write an expected
// index as a colour.
TGradientRGB Grey(std::uint8_t AValue) { return {AValue, AValue, AValue}; }

// Brings a palette entry into the byte order of QImage::pixel(), with full opacity, so both can be
// compared directly.
QRgb ToRgb(const TGradientRGB& AColor) { return qRgb(AColor.R, AColor.G, AColor.B); }

// --- Palette -----------------------------------------------------------------------------

TEST(GradientPaletteTest, WithoutShiftAndRotationItRunsFromBeginToEnd) {
  // Entry i is begin + i × (end - begin) / 255, here simply i.
  const TGradientPalette P = GradientPalette(clBlack, clWhite, 0, 0);
  EXPECT_EQ(P[0], Grey(0));
  EXPECT_EQ(P[100], Grey(100));
  EXPECT_EQ(P[255], Grey(255));
  // Falling channels divide towards zero too.
  const TGradientPalette Down = GradientPalette(RGBColor(200, 0, 0), RGBColor(0, 0, 0), 0, 0);
  EXPECT_EQ(Down[1].R, 200 - 0); // 1 × −200 / 255 truncates to 0
  EXPECT_EQ(Down[2].R, 199);     // 2 × −200 / 255 = −1.57 → −1
}

TEST(GradientPaletteTest, ShiftMovesOneColourTowardsTheOther) {
  // A positive shift moves the begin colour by that percentage towards the end colour: 255 × 40 /
  // 100 = 102. A negative one moves the end colour towards the begin colour instead: 255 - 102 =
  // 153.
  const TGradientPalette P = GradientPalette(clBlack, clWhite, 40, 0);
  EXPECT_EQ(P[0], Grey(102));
  EXPECT_EQ(P[255], Grey(255));
  const TGradientPalette Back = GradientPalette(clBlack, clWhite, -40, 0);
  EXPECT_EQ(Back[0], Grey(0));
  EXPECT_EQ(Back[255], Grey(153));
  // 1 × 50 / 100 = 0.5 rounds away from zero.
  EXPECT_EQ(GradientPalette(RGBColor(0, 0, 0), RGBColor(1, 0, 0), 50, 0)[0].R, 1);
  // The change of -0.5 rounds to -1 and gives 0. The steps between the entries truncate instead,
  // so the two roundings must not be merged.
  EXPECT_EQ(GradientPalette(RGBColor(1, 0, 0), RGBColor(0, 0, 0), 50, 0)[0].R, 0);
  // Beyond ±100 counts as the end of the range.
  EXPECT_EQ(GradientPalette(clBlack, clWhite, 250, 0), GradientPalette(clBlack, clWhite, 100, 0));
}

TEST(GradientPaletteTest, RotationPutsTheEndColourAtIndexN) {
  // The rotation's share of 255 is g, and a positive rotation puts the end colour at 255 - g: for
  // 20, g = 51 and the index is 204. A negative rotation starts with the end colour at index 0.
  const struct {
    TTesselGradientRotation Rotation;
    std::size_t EndAt;
  } Cases[] = {
      {100, 0},  {-100, 0}, {20, 204}, // g = 51
      {10, 229},                       // g = 25.5 rounds to the even 26
      {30, 179},                       // g = 76.5 rounds to the even 76
      {-20, 0},
  };
  for (const auto& Case : Cases) {
    const TGradientPalette P = GradientPalette(clBlack, clWhite, 0, Case.Rotation);
    EXPECT_EQ(P[Case.EndAt], Grey(255)) << Case.Rotation;
  }
  // At either limit one of the two runs fills the whole palette, which turns it round completely.
  for (const TTesselGradientRotation Rotation : {100, -100}) {
    const TGradientPalette P = GradientPalette(RGBColor(10, 20, 30), RGBColor(200, 100, 0), 0,
                                               Rotation);
    EXPECT_EQ(P[0], (TGradientRGB{200, 100, 0})) << Rotation;
    EXPECT_EQ(P[255], (TGradientRGB{10, 20, 30})) << Rotation;
  }
  // For -20 the begin colour is reached at 255 × 20 / 100 = 51.
  EXPECT_EQ(GradientPalette(clBlack, clWhite, 0, -20)[51], Grey(0)) << "the begin colour at m";
  const TGradientPalette Rising = GradientPalette(clBlack, clWhite, 0, 20);
  EXPECT_EQ(Rising[0], Grey(0));
  EXPECT_EQ(Rising[255], Grey(0)) << "falls back to the begin colour";
  // The rising run ends at 204, so halfway up the value is 127.5, cut to 127.
  EXPECT_EQ(Rising[102], Grey(127)); // 102 × 255 / 204
}

// --- Patterns ------------------------------------------------------------------------------

TEST(GradientPatternTest, EveryStyleHasItsSizeAndPixels) {
  // Round styles use the distance from a centre, rounded. At the top left style's pixel 3, 4 it is
  // 5, and in the far corner √(180² + 180²) ≈ 254.6 gives 255. The full circle is mirrored and has
  // two middle columns and rows, 180 and 181: pixel 190, 175 is 9 and 5 away, √106 ≈ 10.3, hence
  // 10.
  const struct {
    S Style;
    QSize Size;
    // Straight styles are sums and mirrored distances. The diagonal from the top left has x + y,
    // so 10, 20 gives 30; its reflected form has |255 - x - y|, so 100, 155 gives 0. The rectangle
    // style takes the distance to the nearest edge, 100 for pixel 100, 200. The samples sit at
    // corners and on both sides of a middle line, where an error of one would show.
    std::vector<std::array<int, 3>> Pixels; // x, y, palette index
  } Cases[] = {
      {S::gsRadialC, {362, 362}, {{0, 0, 255}, {180, 180, 0}, {181, 181, 0}, {361, 180, 180}, {190, 175, 10}}},
      {S::gsRadialT, {362, 181}, {{180, 0, 0}, {0, 180, 255}, {361, 10, 180}}},
      {S::gsRadialB, {362, 181}, {{180, 180, 0}, {181, 0, 180}}},
      {S::gsRadialL, {181, 362}, {{0, 180, 0}, {180, 0, 255}}},
      {S::gsRadialR, {181, 362}, {{180, 181, 0}, {0, 181, 180}}},
      {S::gsRadialTL, {181, 181}, {{0, 0, 0}, {3, 4, 5}, {180, 180, 255}}},
      {S::gsRadialTR, {181, 181}, {{180, 0, 0}, {0, 0, 180}}},
      {S::gsRadialBL, {181, 181}, {{0, 180, 0}, {0, 0, 180}}},
      {S::gsRadialBR, {181, 181}, {{180, 180, 0}, {177, 176, 5}}},
      {S::gsLinearH, {256, 1}, {{0, 0, 0}, {100, 0, 100}, {255, 0, 255}}},
      {S::gsLinearV, {1, 256}, {{0, 37, 37}, {0, 255, 255}}},
      {S::gsReflectedH, {1, 512}, {{0, 0, 255}, {0, 255, 0}, {0, 256, 0}, {0, 511, 255}}},
      {S::gsReflectedV, {512, 1}, {{0, 0, 255}, {300, 0, 44}}},
      {S::gsDiagonalLF, {128, 129}, {{127, 128, 255}, {10, 20, 30}}},
      {S::gsDiagonalLB, {128, 129}, {{0, 0, 127}, {127, 0, 0}, {0, 128, 255}}},
      {S::gsDiagonalRF, {256, 256}, {{0, 0, 255}, {254, 0, 1}, {255, 0, 0}, {100, 155, 0}, {255, 255, 255}}},
      {S::gsDiagonalRB, {256, 256}, {{0, 0, 0}, {255, 0, 255}, {10, 30, 20}}},
      {S::gsArrowL, {129, 256}, {{0, 0, 255}, {128, 127, 0}, {0, 128, 128}, {128, 255, 127}}},
      {S::gsArrowR, {129, 256}, {{0, 0, 127}, {128, 0, 255}, {0, 127, 0}, {128, 128, 128}}},
      {S::gsArrowU, {256, 129}, {{0, 0, 255}, {127, 128, 0}, {128, 0, 128}, {255, 128, 127}}},
      {S::gsArrowD, {256, 129}, {{0, 0, 127}, {0, 128, 255}, {127, 0, 0}, {128, 0, 0}, {255, 128, 255}}},
      {S::gsDiamond, {256, 256}, {{0, 0, 255}, {127, 127, 1}, {128, 0, 128}, {128, 128, 1}, {255, 255, 255}}},
      {S::gsButterfly, {256, 256}, {{0, 0, 128}, {127, 0, 255}, {128, 0, 255}, {0, 127, 1}, {0, 128, 0}, {255, 255, 128}}},
      {S::gsRadialRect, {512, 512}, {{0, 0, 0}, {255, 255, 255}, {256, 256, 255}, {511, 300, 0}, {100, 200, 100}}},
  };
  // A palette whose entry i is the grey i makes the image show the indexes.
  const TGradientPalette Ramp = GradientPalette(clBlack, clWhite, 0, 0);
  for (const auto& Case : Cases) {
    EXPECT_EQ(GradientPatternSize(Case.Style), Case.Size) << static_cast<int>(Case.Style);
    const QImage Image = GradientPattern(Case.Style, Ramp);
    // Stops before the pixels are read, as the samples lie outside an image of another size.
    ASSERT_EQ(Image.size(), Case.Size);
    for (const auto& [X, Y, Index] : Case.Pixels) {
      EXPECT_EQ(GradientPatternIndex(Case.Style, X, Y), Index)
          << static_cast<int>(Case.Style) << " at " << X << "," << Y;
      // Compares the image with the index function, so the two cannot drift apart.
      EXPECT_EQ(qRed(Image.pixel(X, Y)), Index);
    }
  }
}

TEST(GradientPatternTest, EveryPixelOfEveryPatternFallsInsideThePalette) {
  // The clamp is a guard only: no pattern pixel needs it.
  for (int Style = 0; Style < static_cast<int>(S::gsGlass); ++Style) {
    // The loop takes the styles by number and ends before gsGlass, which has no pattern. A style
    // numbered after it would not be covered.
    const auto St = static_cast<S>(Style);
    const QSize Size = GradientPatternSize(St);
    // Both start values lie outside the palette on the far side, so the first pixel replaces them.
    int Smallest = 256;
    int Largest = -1;
    for (int Y = 0; Y < Size.height(); ++Y) {
      for (int X = 0; X < Size.width(); ++X) {
        const int Index = GradientPatternIndex(St, X, Y);
        Smallest = std::min(Smallest, Index);
        Largest = std::max(Largest, Index);
      }
    }
    EXPECT_GE(Smallest, 0) << Style;
    EXPECT_LE(Largest, 255) << Style;
  }
}

TEST(GradientPatternTest, GlassHasNoPatternAndPaintsNothing) {
  EXPECT_TRUE(GradientPatternSize(S::gsGlass).isEmpty());
  EXPECT_TRUE(GradientPattern(S::gsGlass, GradientPalette(clBlack, clWhite, 0, 0)).isNull());
  QImage Target(20, 10, QImage::Format_RGB32);
  Target.fill(qRgb(1, 2, 3));
  {
    // The inner scope ends the painter before the image is read.
    QPainter Painter(&Target);
    PaintGradient(Painter, Target.rect(), clBlack, clWhite, S::gsGlass, 0, 0);
  }
  // The colour of the fill is still there, so the style without a pattern leaves the target alone.
  EXPECT_EQ(Target.pixel(10, 5), qRgb(1, 2, 3));
}

TEST(GradientPatternTest, PaintingStretchesThePatternWithoutSmoothing) {
  // Twice as wide as the pattern of 256 by 1, so each entry covers two columns: 200 and 201 both
  // show entry 100.
  QImage Target(512, 4, QImage::Format_RGB32);
  Target.fill(Qt::black);
  {
    QPainter Painter(&Target);
    // Smoothing is switched on so that the paint routine has to override it; blended neighbours
    // would match no palette entry.
    Painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    PaintGradient(Painter, Target.rect(), RGBColor(0, 0, 255), RGBColor(255, 0, 0), S::gsLinearH,
                  0, 0);
  }
  const TGradientPalette P = GradientPalette(RGBColor(0, 0, 255), RGBColor(255, 0, 0), 0, 0);
  for (const int X : {0, 1, 2, 3, 200, 201, 510, 511}) {
    EXPECT_EQ(Target.pixel(X, 2), ToRgb(P[static_cast<std::size_t>(X / 2)])) << X;
  }
}

// --- Gradient and margins ---------------------------------------------------------------

TEST(GradientTest, DefaultsAndChanges) {
  TTesselGradient Gradient;
  EXPECT_EQ(Gradient.ColorBegin(), clWhite);
  EXPECT_EQ(Gradient.ColorEnd(), clBtnFace);
  EXPECT_FALSE(Gradient.Enabled());
  EXPECT_EQ(Gradient.Style(), S::gsRadialC);
  EXPECT_EQ(Gradient.Shift(), 0);
  EXPECT_EQ(Gradient.Rotation(), 0);

  // Counts the notifications. Up to the copy there are three, from colour, style and rotation, as
  // setting an equal value reports nothing.
  int Changes = 0;
  Gradient.OnChange = [&Changes] { ++Changes; };
  Gradient.SetColorBegin(clWhite);
  EXPECT_EQ(Changes, 0) << "the same value changes nothing";
  Gradient.SetColorBegin(clNavy);
  Gradient.SetStyle(S::gsDiamond);
  // Limited to 100 before it is stored, so setting 100 afterwards is no change.
  Gradient.SetRotation(300);
  EXPECT_EQ(Gradient.Rotation(), 100);
  Gradient.SetRotation(100);
  EXPECT_EQ(Changes, 3);

  TTesselGradient Other;
  Other.SetEnabled(true);
  Other.SetShift(-5);
  // Copies every property but notifies once. The begin colour and the style return to their
  // defaults, which shows that untouched values of the source are copied too.
  Gradient.Assign(Other);
  EXPECT_EQ(Changes, 4) << "once for the whole copy";
  EXPECT_TRUE(Gradient.Enabled());
  EXPECT_EQ(Gradient.Shift(), -5);
  EXPECT_EQ(Gradient.ColorBegin(), clWhite);
  EXPECT_EQ(Gradient.Style(), S::gsRadialC);
}

TEST(BorderMarginsTest, ChangesAndCopies) {
  TTesselBorderMargins Margins;
  int Changes = 0;
  Margins.OnChange = [&Changes] { ++Changes; };
  // Zero is already the value, so only the top margin counts as a change.
  Margins.SetLeft(0);
  Margins.SetTop(3);
  EXPECT_EQ(Changes, 1);
  TTesselBorderMargins Other;
  Other.SetLeft(1);
  Other.SetRight(2);
  Other.SetBottom(4);
  Margins.Assign(Other);
  EXPECT_EQ(Changes, 2);
  // The source never set its top margin, so the copy takes the 3 back to 0.
  EXPECT_EQ(Margins.Top(), 0);
  EXPECT_EQ(Margins.Bottom(), 4);
}

TEST(ColorTest, SystemColoursResolveAndOthersStay) {
  EXPECT_EQ(ResolveColor(RGBColor(1, 2, 3)), RGBColor(1, 2, 3));
  // The actual colour depends on the system, so the test only asks for a value without the sign
  // bit.
  EXPECT_GE(ResolveColor(clBtnFace), 0);
  EXPECT_GE(ResolveColor(static_cast<TColor>(0xFF0000FF)), 0) << "an unknown index";
}

// --- The panel -----------------------------------------------------------------------------

class PanelTest : public ::testing::Test {
protected:
  // Widgets need the application object, unlike the tests above, which work on plain values and
  // images.
  void SetUp() override { TestApplication(); }
};

TEST_F(PanelTest, ANewPanel) {
  TTesselPanel Panel;
  EXPECT_EQ(Panel.size(), QSize(185, 41));
  EXPECT_EQ(Panel.Alignment(), TAlignment::taCenter);
  EXPECT_FALSE(Panel.ShowFrame());
  EXPECT_EQ(Panel.FrameColor(), clWindowText);
  EXPECT_EQ(Panel.Color(), clBtnFace);
  // The attribute promises Qt that the panel paints each of its pixels. With the parent's
  // background showing through this would be untrue, so it has to follow that setting.
  EXPECT_TRUE(Panel.testAttribute(Qt::WA_OpaquePaintEvent));
  Panel.SetParentBackground(true);
  EXPECT_FALSE(Panel.testAttribute(Qt::WA_OpaquePaintEvent));
  Panel.SetParentBackground(false);
  EXPECT_TRUE(Panel.testAttribute(Qt::WA_OpaquePaintEvent));
}

TEST_F(PanelTest, TheFrameIsOnePixelAroundTheBackground) {
  TTesselPanel Panel;
  Panel.SetShowFrame(true);
  Panel.SetFrameColor(RGBColor(255, 0, 0));
  Panel.SetColor(RGBColor(0, 0, 255));
  // grab() renders the panel into an image without showing it.
  const QImage Image = Panel.grab().toImage();
  // The last column and row are 184 and 40, one less than the size of 185 by 41. The second group
  // of points starts one pixel further in, so a frame two pixels thick would fail.
  for (const auto& [X, Y] : {std::pair{0, 0}, {184, 0}, {0, 40}, {184, 40}, {90, 0}, {0, 20}}) {
    EXPECT_EQ(Image.pixel(X, Y), qRgb(255, 0, 0)) << X << "," << Y;
  }
  for (const auto& [X, Y] : {std::pair{1, 1}, {183, 39}, {90, 20}}) {
    EXPECT_EQ(Image.pixel(X, Y), qRgb(0, 0, 255)) << X << "," << Y;
  }
}

TEST_F(PanelTest, AnEnabledGradientFillsTheFramedRectangle) {
  TTesselPanel Panel;
  // 256 columns for the pattern plus one for the frame on each side. The gradient is then drawn
  // unstretched, and image column X + 1 shows palette entry X.
  Panel.resize(258, 10);
  Panel.SetShowFrame(true);
  Panel.SetFrameColor(clBlack);
  Panel.Gradient().SetStyle(S::gsLinearH);
  Panel.Gradient().SetColorBegin(RGBColor(0, 255, 0));
  Panel.Gradient().SetColorEnd(RGBColor(0, 0, 255));
  Panel.Gradient().SetEnabled(true);
  const TGradientPalette P = GradientPalette(RGBColor(0, 255, 0), RGBColor(0, 0, 255), 0, 0);
  const QImage Image = Panel.grab().toImage();
  for (const int X : {0, 17, 128, 255}) {
    EXPECT_EQ(Image.pixel(X + 1, 5), ToRgb(P[static_cast<std::size_t>(X)])) << X;
  }
  // The gradient must stay inside the frame and not paint over it.
  EXPECT_EQ(Image.pixel(0, 5), qRgb(0, 0, 0));
}

TEST_F(PanelTest, ChildrenAreLaidOutInsideMarginsAndFrame) {
  TTesselPanel Panel;
  auto* Layout = new QHBoxLayout(&Panel);
  // The layout's own margins are removed so that only those of the panel count.
  Layout->setContentsMargins(0, 0, 0, 0);
  auto* Child = new QWidget(&Panel);
  Layout->addWidget(Child);
  Panel.BorderMargins().SetLeft(4);
  Panel.BorderMargins().SetTop(4);
  Panel.BorderMargins().SetRight(4);
  Panel.BorderMargins().SetBottom(4);
  Panel.SetShowFrame(true);
  Panel.resize(185, 41);
  Panel.show();
  // The layout is applied by events, so they have to run before the child's geometry is read.
  QApplication::processEvents();
  // Each side loses 4 for the margin and 1 for the frame: 185 - 10 = 175 and 41 - 10 = 31.
  EXPECT_EQ(Panel.contentsRect(), QRect(5, 5, 175, 31));
  EXPECT_EQ(Child->geometry(), QRect(5, 5, 175, 31));
  Panel.SetShowFrame(false);
  Panel.BorderMargins().SetLeft(0);
  QApplication::processEvents();
  // Without a frame and a left margin the child starts at 0, while the top margin of 4 remains.
  EXPECT_EQ(Child->geometry().topLeft(), QPoint(0, 4));
}

// The columns and rows of the panel's image that hold pixels darker than grey.
QRect InkBounds(const QImage& AImage) {
  // Starts as a null rectangle, which a union ignores, so the result is invalid when no dark pixel
  // is found.
  QRect Bounds;
  for (int Y = 0; Y < AImage.height(); ++Y) {
    for (int X = 0; X < AImage.width(); ++X) {
      if (qGray(AImage.pixel(X, Y)) < 128) {
        Bounds |= QRect(X, Y, 1, 1);
      }
    }
  }
  return Bounds;
}

TEST_F(PanelTest, TheCaptionIsCentredVerticallyAndAlignedByAlignment) {
  // Without fonts no text would be drawn and there would be no ink to measure.
  if (QFontDatabase::families().isEmpty()) {
    GTEST_SKIP() << "no fonts installed";
  }
  TTesselPanel Panel;
  QPalette Palette = Panel.palette();
  // Black text on the white panel set below makes the brightness limit of 128 separate letters
  // from background.
  Palette.setColor(QPalette::WindowText, Qt::black);
  Panel.setPalette(Palette);
  Panel.SetColor(clWhite);
  Panel.SetCaption(u"WWW");
  const int LineHeight = Panel.fontMetrics().height();
  // The expected top of the text line: the height of 41 less the line height, halved.
  const int LineTop = (0 + 41 - LineHeight) / 2;
  const int TextWidth = Panel.fontMetrics().horizontalAdvance(QStringLiteral("WWW"));

  Panel.SetAlignment(TAlignment::taLeftJustify);
  QRect Ink = InkBounds(Panel.grab().toImage());
  // An invalid rectangle has 0 as its left edge, so the next check would pass without any text.
  ASSERT_TRUE(Ink.isValid());
  EXPECT_LE(Ink.left(), 2);
  EXPECT_GE(Ink.top(), LineTop);
  EXPECT_LT(Ink.bottom(), LineTop + LineHeight);

  Panel.SetAlignment(TAlignment::taRightJustify);
  Ink = InkBounds(Panel.grab().toImage());
  // The last column is 184. Up to two columns may stay empty, since a letter need not fill its
  // whole advance width.
  EXPECT_GE(Ink.right(), 185 - 3);

  Panel.SetAlignment(TAlignment::taCenter);
  Ink = InkBounds(Panel.grab().toImage());
  // Half the space left over by the text, with a tolerance for the empty edge of the first letter.
  EXPECT_NEAR(Ink.left(), (185 - TextWidth) / 2, 3);

  // With the reading direction turned round, left justification has to put the text at the right
  // edge.
  Panel.setLayoutDirection(Qt::RightToLeft);
  Panel.SetAlignment(TAlignment::taLeftJustify);
  Ink = InkBounds(Panel.grab().toImage());
  EXPECT_GE(Ink.right(), 185 - 3) << "left means the reading direction's start";
}

// --- Start-up services -----------------------------------------------------------------------

TEST(ReportDateFormatsTest, TheFillRoutineGivesTheNineFormatsOnce) {
  TStringList List;
  // An old entry shows that the routine replaces the list: the count is 9 afterwards and not 10.
  List.Add(u"old");
  FillReportDateFormats(List);
  ASSERT_EQ(List.Count(), 9);
  EXPECT_EQ(List[0], u"dd.MM.yyyy");
  EXPECT_EQ(List[1], u"dddd, dd. MMMM yyyy");
  EXPECT_EQ(List[4], u"d-MMM-yy");
  EXPECT_EQ(List[8], u"MMM-yy");

  // Static, so the function below can use it without a capture. It is set to zero in a statement
  // of its own because it keeps its value if the test runs again in the same process.
  static int Calls;
  Calls = 0;
  RegisterReportDateFormatsFill([](TStrings& AList) {
    ++Calls;
    FillReportDateFormats(AList);
  });
  // The list is filled on demand and then kept: two reads lead to one call of the registered
  // routine.
  EXPECT_EQ(ReportPrintingDateFormats().Count(), 9);
  EXPECT_EQ(ReportPrintingDateFormats().Count(), 9);
  EXPECT_EQ(Calls, 1);
  // The token is non-zero from here until the final call, which sets it back to zero. The date
  // formats stay readable in between.
  InitializeTesselGdiPlus();
  EXPECT_NE(GdiPlusToken(), 0u);
  EXPECT_EQ(ReportPrintingDateFormats()[2], u"dd.MM.yy");
  FinalizeTesselGdiPlus();
  EXPECT_EQ(GdiPlusToken(), 0u);
}

} // namespace
} // namespace velora
