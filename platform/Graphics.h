// Stand-ins for the platform's drawing classes, as far as the system stores and
// exchanges them: colours, fonts, brushes and pens carry only the values that
// travel in the binary encoding and the font text.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velora {

// Red in the low byte, then green, blue; negative values are system colours.
using TColor = std::int32_t;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clWindowText = static_cast<TColor>(0xFF000008);

enum class TFontStyle : std::uint8_t { fsBold = 0, fsItalic = 1, fsUnderline = 2, fsStrikeOut = 3 };

// A set of font styles; bit n stands for the style of ordinal n.
class TFontStyles {
public:
  constexpr TFontStyles() = default;
  constexpr TFontStyles(std::initializer_list<TFontStyle> AStyles) {
    for (const TFontStyle S : AStyles) {
      Include(S);
    }
  }
  static constexpr TFontStyles FromBits(std::uint8_t ABits) {
    TFontStyles S;
    S.FBits = static_cast<std::uint8_t>(ABits & 0x0F);
    return S;
  }
  constexpr std::uint8_t Bits() const { return FBits; }
  constexpr bool Contains(TFontStyle AStyle) const {
    return (FBits >> static_cast<unsigned>(AStyle)) & 1u;
  }
  constexpr void Include(TFontStyle AStyle) {
    FBits = static_cast<std::uint8_t>(FBits | (1u << static_cast<unsigned>(AStyle)));
  }
  constexpr void Exclude(TFontStyle AStyle) {
    FBits = static_cast<std::uint8_t>(FBits & ~(1u << static_cast<unsigned>(AStyle)));
  }
  constexpr bool Empty() const { return FBits == 0; }
  friend constexpr bool operator==(TFontStyles, TFontStyles) = default;

private:
  std::uint8_t FBits = 0;
};

struct TFont {
  std::u16string Name = u"Tahoma";
  TColor Color = clWindowText;
  std::int32_t Size = 8; // points
  TFontStyles Style;
  friend bool operator==(const TFont&, const TFont&) = default;
};

// Style codes by ordinal, as the binary encoding stores them.
enum class TBrushStyle : std::uint8_t {
  bsSolid,
  bsClear,
  bsHorizontal,
  bsVertical,
  bsFDiagonal,
  bsBDiagonal,
  bsCross,
  bsDiagCross
};
enum class TPenStyle : std::uint8_t {
  psSolid,
  psDash,
  psDot,
  psDashDot,
  psDashDotDot,
  psClear,
  psInsideFrame,
  psUserStyle,
  psAlternate
};
enum class TPenMode : std::uint8_t {
  pmBlack,
  pmWhite,
  pmNop,
  pmNot,
  pmCopy,
  pmNotCopy,
  pmMergePenNot,
  pmMaskPenNot,
  pmMergeNotPen,
  pmMaskNotPen,
  pmMerge,
  pmNotMerge,
  pmMask,
  pmNotMask,
  pmXor,
  pmNotXor
};

struct TBrush {
  TColor Color = clWhite;
  TBrushStyle Style = TBrushStyle::bsSolid;
  friend bool operator==(const TBrush&, const TBrush&) = default;
};

struct TPen {
  TColor Color = clBlack;
  TPenMode Mode = TPenMode::pmCopy;
  TPenStyle Style = TPenStyle::psSolid;
  std::int32_t Width = 1;
  friend bool operator==(const TPen&, const TPen&) = default;
};

// --- Graphics -------------------------------------------------------------------
//
// A graphic is kept as the bytes of its file form (a BMP file for a bitmap, an ICO
// file for an icon) and never decoded here: storing and exchanging a graphic
// copies those bytes unchanged.

class TGraphic;

// What the platform's graphic class reference was: the class's name and factory.
struct TGraphicClass {
  std::u16string_view Name;
  std::unique_ptr<TGraphic> (*Create)();
};

class TGraphic {
public:
  TGraphic() = default;
  TGraphic(const TGraphic&) = delete;
  TGraphic& operator=(const TGraphic&) = delete;
  virtual ~TGraphic() = default;

  virtual const TGraphicClass& ClassType() const noexcept = 0;

  bool Empty() const noexcept { return FImage.empty(); }
  // The file form.
  const std::vector<std::uint8_t>& Image() const noexcept { return FImage; }
  void SetImage(std::vector<std::uint8_t> AImage) noexcept { FImage = std::move(AImage); }

  // Takes the rest of the stream, from its position to its end, as the file form.
  template <class AStream> void LoadFromStream(AStream& S) {
    const auto Count = S.Size() - S.Position();
    std::vector<std::uint8_t> Image(Count > 0 ? static_cast<std::size_t>(Count) : 0);
    S.ReadBuffer(Image.data(), static_cast<std::int64_t>(Image.size()));
    FImage = std::move(Image);
  }
  // Writes the file form at the stream's position.
  template <class AStream> void SaveToStream(AStream& S) const {
    S.WriteBuffer(FImage.data(), static_cast<std::int64_t>(FImage.size()));
  }

private:
  std::vector<std::uint8_t> FImage;
};

class TBitmap final : public TGraphic {
public:
  static const TGraphicClass& StaticClass() noexcept {
    static const TGraphicClass Class{u"TBitmap", []() -> std::unique_ptr<TGraphic> {
                                       return std::make_unique<TBitmap>();
                                     }};
    return Class;
  }
  const TGraphicClass& ClassType() const noexcept override { return StaticClass(); }
};

class TIcon final : public TGraphic {
public:
  static const TGraphicClass& StaticClass() noexcept {
    static const TGraphicClass Class{u"TIcon", []() -> std::unique_ptr<TGraphic> {
                                       return std::make_unique<TIcon>();
                                     }};
    return Class;
  }
  const TGraphicClass& ClassType() const noexcept override { return StaticClass(); }
};

} // namespace velora
