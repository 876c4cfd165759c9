/*
 * Checks the text helpers: UTF-8 and ANSI conversion, comparison, reading and printing of numbers,
 * Format, and the functions that count positions from one. Most tests run a table of inputs
 * through one function and print the input when a row fails. Two kinds of comparison are kept
 * apart, one that folds ASCII letters only and one that follows German rules. Number texts depend
 * on the format settings as well: German ones use a decimal comma, invariant ones a point.
 */
#include "foundation/TesselText.h"
#include "foundation/TesselExceptions.h"
#include "foundation/TesselFormat.h"
#include "support/TestSupport.h"

#include <cmath>
#include <limits>

namespace velora {
namespace {

TEST(Utf8, RoundTripsAllPlanes) {
  // One character each of two, three and four UTF-8 bytes between ASCII letters; the last of them
  // takes two UTF-16 units.
  const UString Text = u"a\u00E4\u20AC\U0001F600z";
  const std::string Bytes = ToUtf8(Text);
  EXPECT_EQ(Bytes, "a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80z");
  EXPECT_EQ(FromUtf8(Bytes), Text);
  EXPECT_TRUE(IsValidUtf8(Bytes));
}

// A sequence that begins properly and is cut short gives one mark for all its bytes, so F0 9F 98
// becomes a single U+FFFD. C0 can never begin a sequence, so C0 AF gives two.
TEST(Utf8, InvalidBytesBecomeReplacementWithoutLosingFollowers) {
  struct Case {
    std::string Bytes;
    UString Expected;
  } Cases[] = {
      {"a\xFFz", u"a\uFFFDz"},
      {"a\xC3z", u"a\uFFFDz"},                 // truncated two-byte sequence
      {"\xE2\x82z", u"\uFFFDz"},               // truncated three-byte sequence: one mark
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"}, // encoded surrogate is invalid
      {"\xC0\xAF", u"\uFFFD\uFFFD"},           // overlong
      {"x\xF0\x9F\x98", u"x\uFFFD"},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(FromUtf8(C.Bytes), C.Expected) << ToHex(C.Bytes.data(), C.Bytes.size());
    EXPECT_FALSE(IsValidUtf8(C.Bytes));
  }
}

TEST(Utf8, LoneSurrogateWritesReplacement) {
  const UString Text{u'a', char16_t(0xD800), u'b'};
  // The literal is split, since the b would otherwise be read as another hex digit of \xBD.
  EXPECT_EQ(ToUtf8(Text), "a\xEF\xBF\xBD"
                          "b");
}

// Byte 81 has no character in this code page and maps to the code point of the same number. In the
// other direction U+0141 has no byte and becomes a question mark.
TEST(Ansi, Windows1252Table) {
  EXPECT_EQ(AnsiToUnicode("\x80\x9F\xE4\x81"), UString(u"\u20AC\u0178\u00E4\u0081"));
  EXPECT_EQ(UnicodeToAnsi(u"\u20AC\u00E4\u0141x"), std::string("\x80\xE4?x"));
}

TEST(Compare, AsciiFoldingOnlyFoldsAsciiLetters) {
  EXPECT_TRUE(SameText(u"TTesselHashMap", u"ttesselhashmap"));
  EXPECT_FALSE(SameText(u"\u00C4", u"\u00E4"));
  // Folding decides here: by bare code units the small a (97) would come after the capital A (65)
  // and turn the result round.
  EXPECT_LT(CompareText(u"abc", u"ABD"), 0);
  EXPECT_GT(CompareText(u"abcd", u"ABC"), 0);
  EXPECT_EQ(UpperCase(u"stra\u00DFe"), UString(u"STRA\u00DFE"));
}

TEST(Compare, LocaleAwareUsesGermanCollation) {
  // Umlauts sort beside their base letter, not after z as code units would.
  EXPECT_LT(AnsiCompareText(u"\u00C4pfel", u"Birne"), 0);
  // By code units the umlaut is 196 and B is 66, so the order is the opposite of the German one.
  EXPECT_GT(CompareStr(u"\u00C4pfel", u"Birne"), 0);
  EXPECT_EQ(AnsiCompareText(u"M\u00FCller", u"m\u00DCLLER"), 0);
  EXPECT_NE(AnsiCompareStr(u"M\u00FCller", u"m\u00FCller"), 0);
  EXPECT_EQ(AnsiUpperCase(u"m\u00FCller"), UString(u"M\u00DCLLER"));
}

// Blanks are accepted in front but not behind. Hex texts may fill all 32 bits, so $FFFFFFFF gives
// -1, while the decimal 2147483648 is one too many and fails.
TEST(Numbers, StrToIntTable) {
  struct Case {
    UString Text;
    bool Ok;
    std::int32_t Value;
  } Cases[] = {
      {u"42", true, 42},
      {u"  -17", true, -17},
      {u"+5", true, 5},
      {u"$FF", true, 255},
      {u"0x10", true, 16},
      {u"$FFFFFFFF", true, -1},
      {u"2147483647", true, 2147483647},
      {u"2147483648", false, 0},
      {u"-2147483648", true, std::numeric_limits<std::int32_t>::min()},
      {u"", false, 0},
      {u"12 ", false, 0},
      {u"1a", false, 0},
      {u"-", false, 0},
      {u"$", false, 0},
  };
  for (const auto& C : Cases) {
    std::int32_t V = 0;
    EXPECT_EQ(TryStrToInt(C.Text, V), C.Ok) << ToUtf8(C.Text);
    // After a failure the content of the output is left open and not compared.
    if (C.Ok) {
      EXPECT_EQ(V, C.Value) << ToUtf8(C.Text);
    }
  }
  EXPECT_THROW(StrToInt(u"x"), EConvertError);
  EXPECT_EQ(StrToIntDef(u"x", 7), 7);
  EXPECT_EQ(IntToStr(std::numeric_limits<std::int64_t>::min()), u"-9223372036854775808");
}

// An index such as %1:s picks its argument by number from zero. A star takes the width from the
// arguments, so 4 and 9 give a 9 padded to four places. Halves round away from zero: 0.25 with one
// decimal becomes 0,3.
TEST(Format, DirectivesTable) {
  struct Case {
    UString Pattern;
    std::vector<TFormatArg> Args;
    UString Expected;
  };
  const Case Cases[] = {
      {u"Klasse \"%s\"", {UString(u"7a")}, u"Klasse \"7a\""},
      {u"%d|%5d|%-5d|%.3d|%0.2d", {-4, 42, 42, 7, 5}, u"-4|   42|42   |007|05"},
      {u"%x %.4x %X", {255, 10, -1}, u"FF 000A FFFFFFFF"},
      {u"%u", {3000000000u}, u"3000000000"},
      {u"%1:s-%0:s", {UString(u"a"), UString(u"b")}, u"b-a"},
      {u"%.2s|%*d", {UString(u"abcdef"), 4, 9}, u"ab|   9"},
      {u"100%%", {}, u"100%"},
      {u"%f|%.1f|%n", {2.5, 0.25, 1234567.891}, u"2,50|0,3|1.234.567,89"},
      {u"%g|%e", {0.1, 1234.5}, u"0,1|1,23450000000000E+003"},
      {u"%m", {-3.5}, u"-3,50 \u20AC"},
  };
  for (const auto& C : Cases) {
    // initializer_list cannot be built from a vector; forward through a small switch.
    UString Got;
    const auto& A = C.Args;
    switch (A.size()) {
    case 0:
      Got = Format(C.Pattern, {});
      break;
    case 1:
      Got = Format(C.Pattern, {A[0]});
      break;
    case 2:
      Got = Format(C.Pattern, {A[0], A[1]});
      break;
    case 3:
      Got = Format(C.Pattern, {A[0], A[1], A[2]});
      break;
    // Reads five arguments, so a row may have none to three or exactly five. A row with four needs
    // its own case.
    default:
      Got = Format(C.Pattern, {A[0], A[1], A[2], A[3], A[4]});
      break;
    }
    EXPECT_EQ(Got, C.Expected) << ToUtf8(C.Pattern);
  }
}

// Arguments are not converted to fit: a number is refused for %s, and an integer even for %f. A
// missing argument, an unknown letter and a percent sign at the very end raise the same exception.
TEST(Format, MismatchAndMissingArgumentsRaise) {
  EXPECT_THROW(Format(u"%d", {UString(u"x")}), EConvertError);
  EXPECT_THROW(Format(u"%s", {1}), EConvertError);
  EXPECT_THROW(Format(u"%f", {1}), EConvertError);
  EXPECT_THROW(Format(u"%s %s", {UString(u"x")}), EConvertError);
  EXPECT_THROW(Format(u"%q", {1}), EConvertError);
  EXPECT_THROW(Format(u"abc%", {}), EConvertError);
  try {
    Format(u"%d", {UString(u"x")});
  } catch (const EConvertError& E) {
    EXPECT_EQ(E.Message(), u"Format '%d' ung\u00FCltig oder nicht kompatibel mit Argument");
  }
}

// At most 15 significant digits are printed. 1e15 would need 16 and changes to the exponent form;
// on the small side 0.0001 is still written out and 0.00001 is not.
TEST(Floats, GeneralFormTable) {
  struct Case {
    double Value;
    UString Expected;
  } Cases[] = {
      {0, u"0"},
      {1, u"1"},
      {-2.5, u"-2,5"},
      {0.1, u"0,1"},
      {1.0 / 3, u"0,333333333333333"},
      {123456789012345.0, u"123456789012345"},
      {1e15, u"1E15"},
      {0.0001, u"0,0001"},
      {0.00001, u"1E-5"},
      {1.5e-7, u"1,5E-7"},
      {std::numeric_limits<double>::quiet_NaN(), u"NAN"},
      {std::numeric_limits<double>::infinity(), u"INF"},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(FloatToStr(C.Value, GermanFormatSettings()), C.Expected) << C.Value;
  }
  EXPECT_EQ(FloatToStr(2.5, InvariantFormatSettings()), u"2.5");
}

// Blanks are accepted at both ends here, unlike with whole numbers. Under German settings the
// point is refused and not skipped as a thousands separator.
TEST(Floats, ParsingUsesTheGivenSeparator) {
  double V = 0;
  EXPECT_TRUE(TryStrToFloat(u" 2,5 ", V, GermanFormatSettings()));
  EXPECT_EQ(V, 2.5);
  EXPECT_TRUE(TryStrToFloat(u"-1,5E3", V, GermanFormatSettings()));
  EXPECT_EQ(V, -1500);
  EXPECT_FALSE(TryStrToFloat(u"2.5", V, GermanFormatSettings()));
  EXPECT_TRUE(TryStrToFloat(u"2.5", V, InvariantFormatSettings()));
  EXPECT_FALSE(TryStrToFloat(u"", V, GermanFormatSettings()));
  EXPECT_FALSE(TryStrToFloat(u"1,2,3", V, GermanFormatSettings()));
  EXPECT_THROW(StrToFloat(u"abc", GermanFormatSettings()), EConvertError);
}

// Position 0 is free to mean not found. Copy cuts a count that is too large down to what is there,
// and a start behind the end gives an empty text.
TEST(Positions, PosAndCopyAreOneBased) {
  EXPECT_EQ(Pos(u"b", u"abcb"), 2u);
  EXPECT_EQ(Pos(u"b", u"abcb", 3), 4u);
  EXPECT_EQ(Pos(u"x", u"abc"), 0u);
  EXPECT_EQ(Copy(u"abcdef", 2, 3), u"bcd");
  EXPECT_EQ(Copy(u"abcdef", 5, 10), u"ef");
  EXPECT_EQ(Copy(u"abc", 4, 1), u"");
  EXPECT_EQ(Trim(u"  a b\t\r\n"), u"a b");
}

} // namespace
} // namespace velora
