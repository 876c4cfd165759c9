// Stand-ins for the platform's drawing classes, as far as the system stores and
// exchanges them: colours, fonts, brushes and pens carry only the values that
// travel in the binary encoding and the font text.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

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

} // namespace velora
