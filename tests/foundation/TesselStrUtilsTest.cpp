/*
 * Pins down the string helpers with tables of inputs and expected results: splitting, joining,
 * replacing, trimming, font texts, version comparison and character inversion. In the table tests
 * a loop feeds each row to the function under test, and the failure message carries the row's
 * inputs. The tests share no state, so a row or test can be added without regard to the others.
 * Output parameters are prefilled with other values, so that a result the function forgets to
 * write shows up.
 */
#include "foundation/TesselStrUtils.h"
#include "support/TestSupport.h"

#include <limits>
#include <vector>

namespace velora {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;

// Test messages go to a narrow stream, which does not print UTF-16 text as readable characters.
std::string Show(UStringView AText) {
  return ToUtf8(AText);
}

// --- Splitting ------------------------------------------------------------------

struct TSplitCase {
  UStringView Text;
  UStringView Delimiters;
  UStringView Result;
  // What the output parameter must hold afterwards: the text on the other side of the delimiter,
  // without the delimiter itself, or nothing if none was found.
  UStringView Rest;
};

TEST(StrUtils, SplitAtFirstTable) {
  // The delimiters are a set, not a sequence: u"key=value;rest" with u";=" splits at '=', which
  // comes first in the text though second in the set. The row with embedded zeros needs the sv
  // suffix, because a view built from a plain pointer would end at the first zero.
  const TSplitCase Cases[] = {
      {u"a.b.c", u".", u"a", u"b.c"},
      {u"abc", u".", u"abc", u""},
      {u".x", u".", u"", u"x"},
      {u"x.", u".", u"x", u""},
      {u"", u".", u"", u""},
      {u"key=value;rest", u";=", u"key", u"value;rest"},
      {u"abc", u"", u"abc", u""},
      // A zero code unit never matches, even when the set holds one.
      {u"a\0b.c"sv, u"\0."sv, u"a\0b"sv, u"c"},
  };
  for (const TSplitCase& C : Cases) {
    // Without a delimiter Rest must be cleared, not left alone: u"abc" has to turn this into an
    // empty string.
    UString Rest = u"garbage";
    EXPECT_EQ(SplitAtFirst(UString(C.Text), C.Delimiters, Rest), C.Result) << Show(C.Text);
    EXPECT_EQ(Rest, C.Rest) << Show(C.Text);
  }
}

TEST(StrUtils, SplitAtLastTable) {
  // The roles are mirrored here: the result is the part behind the last delimiter and Rest the
  // part before it. Earlier delimiters stay in Rest, so u"a/b\\c/d" gives u"d" and u"a/b\\c".
  const TSplitCase Cases[] = {
      {u"C:\\dir\\file", u"\\", u"file", u"C:\\dir"},
      {u"file", u"\\", u"file", u""},
      {u"dir\\", u"\\", u"", u"dir"},
      {u"a/b\\c/d", u"/\\", u"d", u"a/b\\c"},
      {u"", u"\\", u"", u""},
  };
  for (const TSplitCase& C : Cases) {
    UString Rest = u"garbage";
    EXPECT_EQ(SplitAtLast(UString(C.Text), C.Delimiters, Rest), C.Result) << Show(C.Text);
    EXPECT_EQ(Rest, C.Rest) << Show(C.Text);
  }
}

TEST(StrUtils, SplitPeelsTokensWithTheSameVariable) {
  UString Text = u"6.0.173";
  std::vector<UString> Tokens;
  // Text is both source and output, so the function must not overwrite it before it has taken the
  // token. The rest goes from u"0.173" to u"173" and then to empty, because the last token has no
  // delimiter, and that ends the loop.
  while (!Text.empty()) {
    Tokens.push_back(SplitAtFirst(Text, u".", Text));
  }
  EXPECT_EQ(Tokens, (std::vector<UString>{u"6", u"0", u"173"}));

  UString Path = u"a\\b\\c";
  EXPECT_EQ(SplitAtLast(Path, u"\\", Path), u"c");
  EXPECT_EQ(Path, u"a\\b");
}

TEST(StrUtils, DelimiterPositionsBeyondSixteenBits) {
  // 70000 is above 65535, so a position kept in 16 bits would come out wrong: 70000 would become
  // 4464.
  UString Long(70000, u'x');
  Long[3] = u';';
  Long[69999] = u';';
  // Positions count from 1, which leaves 0 free to mean "not found"; index 3 is therefore reported
  // as 4.
  EXPECT_EQ(FirstDelimiterPos(Long, u";"), 4u);
  EXPECT_EQ(LastDelimiterPos(Long, u";"), 70000u);
  UString Rest;
  EXPECT_EQ(SplitAtLast(Long, u";", Rest), u"");
  EXPECT_EQ(Rest.size(), 69999u);
  EXPECT_EQ(FirstDelimiterPos(u"abc", u";"), 0u);
  EXPECT_EQ(LastDelimiterPos(u"", u";"), 0u);
}

// --- Joining, repeating, deleting ---------------------------------------------------

TEST(StrUtils, JoinNonEmptyTable) {
  // The separator appears only between two non-empty sides, so an empty side never leaves a stray
  // u", " at either end.
  struct {
    UStringView Left, Right, Separator, Expected;
  } const Cases[] = {
      {u"", u"x", u", ", u"x"},
      {u"a", u"b", u", ", u"a, b"},
      {u"a", u"", u", ", u"a"},
      {u"", u"", u", ", u""},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(JoinNonEmpty(C.Left, C.Right, C.Separator), C.Expected)
        << Show(C.Left) << "|" << Show(C.Right);
  }
}

TEST(StrUtils, RepeatString) {
  EXPECT_EQ(RepeatString(u"ab", 3), u"ababab");
  EXPECT_EQ(RepeatString(u"ab", 0), u"");
  EXPECT_EQ(RepeatString(u"", 5), u"");
  // A count at the top of the unsigned 16-bit range must still give the full length.
  EXPECT_EQ(RepeatString(u"x", 65535).size(), 65535u);
}

TEST(StrUtils, DeleteRangeTable) {
  struct {
    // Index counts from 1: {2, 3} removes b, c and d. An index outside 1 to 6 changes nothing and
    // is not moved into range, so {0, 2} does not remove 'a'. A count that is too large stops at
    // the end of the text, and with the largest ptrdiff_t the sum Index + Count would overflow, so
    // it must not be formed unchecked.
    std::ptrdiff_t Index, Count;
    UStringView Expected;
  } const Cases[] = {
      {2, 3, u"aef"},
      {1, 1, u"bcdef"},
      {6, 1, u"abcde"},
      {3, 100, u"ab"},
      {3, std::numeric_limits<std::ptrdiff_t>::max(), u"ab"},
      {0, 2, u"abcdef"},
      {-1, 2, u"abcdef"},
      {7, 1, u"abcdef"},
      {2, 0, u"abcdef"},
      {2, -3, u"abcdef"},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(DeleteRange(u"abcdef", C.Index, C.Count), C.Expected) << C.Index << "," << C.Count;
  }
  EXPECT_EQ(DeleteRange(u"", 1, 1), u"");
}

// --- Replacing ---------------------------------------------------------------------------

struct TReplaceCase {
  UStringView Text, Pattern, Replacement, Expected;
};

TEST(StrUtils, ReplaceAllTable) {
  // The scan goes on behind each match in the source, not in the output. In u"aaa" the first pair
  // becomes u"b" and the single 'a' left is too short to match, giving u"ba". Rescanning the
  // output would never finish for u"a" replaced by u"aa".
  const TReplaceCase Cases[] = {
      {u"aaaa", u"aa", u"a", u"aa"},                // no overlaps, no rescanning
      {u"aaa", u"aa", u"b", u"ba"},                 //
      {u"ab", u"a", u"aa", u"aab"},                 // replacement holding the pattern
      {u"Abc ABC abc", u"abc", u"x", u"Abc ABC x"}, // exact: case matters
      {u"abc", u"", u"x", u"abc"},                  // empty pattern
      {u"abc", u"abcd", u"x", u"abc"},              // pattern longer than text
      {u"a.b.c", u".", u"", u"abc"},                // removal
      {u"", u"a", u"b", u""},
  };
  for (const TReplaceCase& C : Cases) {
    EXPECT_EQ(ReplaceAll(C.Text, C.Pattern, C.Replacement), C.Expected) << Show(C.Text);
  }
}

TEST(StrUtils, ReplaceAllTextTable) {
  // Only the comparison folds case. Lowercasing the text first and replacing afterwards would turn
  // u"xAbCy" into u"xa-y" instead of u"xA-y".
  const TReplaceCase Cases[] = {
      {u"Abc ABC", u"abc", u"x", u"x x"},
      {u"xAbCy", u"bc", u"-", u"xA-y"}, // unmatched text keeps its case
      {u"AAAA", u"aa", u"a", u"aa"},
      {u"ab", u"A", u"AA", u"AAb"},                    // replacement is inserted as given
      {u"\u00C4rger", u"\u00E4", u"x", u"\u00C4rger"}, // only ASCII letters fold
      {u"abc", u"", u"x", u"abc"},
  };
  for (const TReplaceCase& C : Cases) {
    EXPECT_EQ(ReplaceAllText(C.Text, C.Pattern, C.Replacement), C.Expected) << Show(C.Text);
  }
}

TEST(StrUtils, TextInArrayFoldsAsciiOnly) {
  EXPECT_TRUE(TextInArray(u"bold", {u"Italic", u"BOLD"}));
  // An entry has to match in full; a prefix is not enough, nor is a longer text such as u"guix"
  // below.
  EXPECT_FALSE(TextInArray(u"Bol", {u"Bold"}));
  EXPECT_FALSE(TextInArray(u"\u00E4", {u"\u00C4"}));
  EXPECT_FALSE(TextInArray(u"x", {}));
  const std::vector<UString> Values{u"GUI", u"Service"};
  EXPECT_TRUE(TextInArray(u"gui", Values));
  EXPECT_FALSE(TextInArray(u"guix", Values));
}

// --- Character sets ------------------------------------------------------------------------

TEST(StrUtils, CharacterSetTable) {
  struct {
    // Chars is a set, so its order does not matter. RemoveChars takes matches out everywhere,
    // while the trims stop at the first character outside the set: u"a-b_c" loses both marks to
    // the former and nothing to the latter.
    UStringView Text, Chars, Removed, Left, Right, Both;
  } const Cases[] = {
      {u"[(Bold)]", u"[()]", u"Bold", u"Bold)]", u"[(Bold", u"Bold"},
      {u"a-b_c", u"-_", u"abc", u"a-b_c", u"a-b_c", u"a-b_c"},
      {u"--x-y--", u"-", u"xy", u"x-y--", u"--x-y", u"x-y"},
      {u"----", u"-", u"", u"", u"", u""},
      {u"abc", u"", u"abc", u"abc", u"abc", u"abc"},
      {u"", u"-", u"", u"", u"", u""},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(RemoveChars(C.Text, C.Chars), C.Removed) << Show(C.Text);
    EXPECT_EQ(TrimLeftChars(C.Text, C.Chars), C.Left) << Show(C.Text);
    EXPECT_EQ(TrimRightChars(C.Text, C.Chars), C.Right) << Show(C.Text);
    EXPECT_EQ(TrimChars(C.Text, C.Chars), C.Both) << Show(C.Text);
  }
}

// --- Font texts ------------------------------------------------------------------------------

TEST(StrUtils, FontStyleTexts) {
  using enum TFontStyle;
  EXPECT_EQ(FontStyleToText({}), u"[]");
  EXPECT_EQ(FontStyleToText({fsBold, fsUnderline}), u"[Bold,Underline]");
  // The output order is fixed and does not follow the order in which the styles were given.
  EXPECT_EQ(FontStyleToText({fsStrikeOut, fsItalic, fsBold, fsUnderline}),
            u"[Bold,Italic,Underline,StrikeOut]");

  // Reading is laxer than writing: round brackets, semicolons, blanks around names and other
  // letter case are accepted. A name must still match in full, so u"[Boldface]" sets nothing.
  struct {
    UStringView Text;
    TFontStyles Expected;
  } const Cases[] = {
      {u"(italic; BOLD)", {fsItalic, fsBold}},
      {u"[]", {}},
      {u"", {}},
      {u"[ Underline , StrikeOut ]", {fsUnderline, fsStrikeOut}},
      {u"[Bold,Wide,Italic]", {fsBold, fsItalic}}, // unknown names are ignored
      {u"[Bold,,Italic]", {fsBold}},               // an empty token ends the list
      {u"[Boldface]", {}},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(TextToFontStyle(C.Text), C.Expected) << Show(C.Text);
  }
}

TEST(StrUtils, FontToTextFormat) {
  TFont Font;
  Font.Name = u"Arial";
  Font.Size = 10;
  Font.Color = clBlack;
  Font.Style = {TFontStyle::fsBold, TFontStyle::fsItalic};
  // The colour is written in hex without leading zeros; the system colour further down keeps its
  // high byte FF.
  EXPECT_EQ(FontToText(Font), u"Arial, 10, $0, [Bold,Italic]");
  Font.Color = clWindowText;
  Font.Style = {};
  EXPECT_EQ(FontToText(Font), u"Arial, 10, $FF000008, []");
}

TEST(StrUtils, FontTextRoundTripsEveryStyleSet) {
  // Four styles give 16 subsets, so the bit patterns 0 to 15 cover them all.
  for (std::uint8_t Bits = 0; Bits < 16; ++Bits) {
    TFont Source;
    Source.Name = u"Times New Roman";
    Source.Size = 12 + Bits;
    // Alternates a plain colour with a system colour, whose top bit is set and must survive the
    // way through text.
    Source.Color = Bits % 2 == 0 ? 0x00ABCDEF : clWindowText;
    Source.Style = TFontStyles::FromBits(Bits);
    TFont Target;
    // A style the source lacks: reading u"[]" for Bits 0 must clear it, not keep it.
    Target.Style = {TFontStyle::fsStrikeOut};
    EXPECT_EQ(&TextToFont(FontToText(Source), Target), &Target);
    EXPECT_EQ(Target, Source) << Show(FontToText(Source));
  }
}

TEST(StrUtils, TextToFontKeepsWhatItCannotRead) {
  TFont Base;
  Base.Name = u"Arial";
  Base.Size = 10;
  Base.Color = 0x123456;
  Base.Style = {TFontStyle::fsBold};

  struct {
    UStringView Text;
    UStringView Name;
    // Size is read as decimal only: u"$10" keeps the 10 of Base and does not become 16. A number
    // beyond 32 bits also leaves the old value, while -7 is accepted.
    std::int32_t Size;
    // Colour takes both notations, so u"255" and u"$FF" mean the same; u"red" and u"$1FFFFFFFF"
    // keep the old colour.
    TColor Color;
    // A missing or blank style field keeps bold, but u"[]" is a readable empty set and clears it.
    TFontStyles Style;
  } const Cases[] = {
      {u"Courier", u"Courier", 10, 0x123456, {TFontStyle::fsBold}},
      {u", , , ", u"Arial", 10, 0x123456, {TFontStyle::fsBold}},
      {u"Courier; 9; $FF; [Italic]", u"Courier", 9, 0xFF, {TFontStyle::fsItalic}},
      {u"Arial, big, red, []", u"Arial", 10, 0x123456, {}},
      {u"Arial, $10, 255, [Underline]", u"Arial", 10, 255, {TFontStyle::fsUnderline}},
      {u"Arial, 99999999999, $1FFFFFFFF, [Bold]", u"Arial", 10, 0x123456, {TFontStyle::fsBold}},
      {u"  Verdana  ,  -7  ,  $0  ", u"Verdana", -7, 0, {TFontStyle::fsBold}},
  };
  for (const auto& C : Cases) {
    // TextToFont changes the font in place, so each row needs a fresh copy; otherwise kept values
    // would come from the row before.
    TFont Font = Base;
    TextToFont(C.Text, Font);
    EXPECT_EQ(Font.Name, C.Name) << Show(C.Text);
    EXPECT_EQ(Font.Size, C.Size) << Show(C.Text);
    EXPECT_EQ(Font.Color, C.Color) << Show(C.Text);
    EXPECT_EQ(Font.Style, C.Style) << Show(C.Text);
  }
}

// --- Versions ----------------------------------------------------------------------------------

TEST(StrUtils, CompareVersionsTable) {
  // 2147483647 minus -1 is 2147483648, one more than an int holds, so a plain int subtraction
  // would overflow. -2147483648 minus 0 is exactly Min and needs no clamping.
  constexpr int Max = std::numeric_limits<int>::max();
  constexpr int Min = std::numeric_limits<int>::min();
  struct {
    UStringView A, B;
    int Expected;
  } const Cases[] = {
      {u"6.0.173", u"6.0.173", 0},
      {u"6.1", u"6.0.173", 1},
      {u"6", u"6.0.0.0", 0},
      {u"6.0.173.5", u"6.0.173", 5},
      {u"6.0.9", u"6.0.10", -1},
      {u"1.2.3.4.9", u"1.2.3.4.1", 0},
      {u"", u"", 0},
      {u"x.y", u"0.0", 0}, // non-numeric parts count as 0
      {u"7.beta", u"7", 0},
      {u"5", u"3", 2},
      {u"1..2", u"1.0.2", 0},   // an empty part counts as 0
      {u"4294967296", u"0", 0}, // does not fit 32 bits: 0
      {u"1.4294967296", u"1.5", -5},
      {u"2147483647", u"-2147483648", Max}, // difference beyond the int range is clamped
      {u"-2147483648", u"2147483647", Min},
      {u"2147483647", u"-1", Max},
      {u"-2147483648", u"0", Min},
      {u"2147483647", u"0", Max},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(CompareVersions(C.A, C.B), C.Expected) << Show(C.A) << " vs " << Show(C.B);
  }
}

// --- Inversion -----------------------------------------------------------------------------------

TEST(StrUtils, InvertChars) {
  // Each 16-bit unit is complemented: 0x0041 becomes 0xFFBE.
  EXPECT_EQ(InvertChars(u"\u0041"), u"\uFFBE");
  EXPECT_EQ(InvertChars(u""), u"");
  // The emoji takes two code units, and the s suffix keeps the embedded zero and the '!' behind
  // it, so the length is not cut at the zero.
  const UString Text = u"Gr\u00FC\u00DFe \U0001F600\0!"s;
  EXPECT_NE(InvertChars(Text), Text);
  // Complementing twice restores the input, so the same call serves both directions.
  EXPECT_EQ(InvertChars(InvertChars(Text)), Text);
}

} // namespace
} // namespace velora
