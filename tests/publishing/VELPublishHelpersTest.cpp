/*
 * Checks the text helpers for published pages: links, tags, colours, CSS numbers, placeholders,
 * footers, URL coding and MD5 digests. Most tests run a table of inputs against the exact expected
 * text, so spacing and letter case count as well. Helpers that print the time take a clock as an
 * argument, and the tests pass their own so that the results do not depend on the day of the run.
 */
#include "publishing/VELPublishHelpers.h"

#include "model/VELDataObjects.h"

#include "TestClock.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace velora {
namespace {

using ::testing::HasSubstr;

// Without an address the bare caption comes back, even when a new window is asked for.
TEST(VELPublishHelpersTest, MakeLink) {
  struct Case {
    UStringView Address, Caption;
    bool NewWindow;
    UStringView Expected;
  };
  const Case Cases[] = {
      {u"", u"Plan", true, u"Plan"},
      {u"", u"", false, u""},
      {u"a.html", u"Plan", false, u"<a href=\"a.html\">Plan</a>"},
      {u"a.html", u"Plan", true, u"<a href=\"a.html\"  target=_blank>Plan</a>"},
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(MakeLink(C.Address, C.Caption, C.NewWindow), C.Expected);
  }
}

TEST(VELPublishHelpersTest, TagsAndDeclarations) {
  // The order is fixed as id, class, then the extra attributes, and empty parts vanish. Each CSS
  // declaration starts with a space and ends with a semicolon, so several can be strung together.
  // The style text looks only at italic and the weight text only at bold, whatever else is in the
  // set.
  const std::pair<UString, UStringView> Cases[] = {
      {HTMLTagWithIdClass(u"td", u"x", u"", u""), u"<td class=\"x\">"},
      {HTMLTagWithIdClass(u"td", u"", u"", u"a"), u"<td  id=\"a\">"},
      {HTMLTagWithIdClass(u"td", u"x", u"rowspan=\"2\"", u"a"),
       u"<td  id=\"a\" class=\"x\" rowspan=\"2\">"},
      {HTMLTagWithIdClass(u"td", u"", u"rowspan=\"2\"", u""), u"<td rowspan=\"2\">"},
      {HTMLTagWithIdClass(u"tr", u"", u"", u""), u"<tr>"},
      {HTMLTag(u"div", u"class=\"row\""), u"<div class=\"row\">"},
      {CSSDeclaration(u"width", u"120", u"px"), u" width:120px;"},
      {CSSDeclaration(u"color", u"#000000", u""), u" color:#000000;"},
      {StyleAttribute(u" width:120px;"), u" style=\" width:120px;\""},
      {FontStyleText({TFontStyle::fsItalic, TFontStyle::fsBold}), u"italic;"},
      {FontStyleText({TFontStyle::fsBold}), u"normal;"},
      {FontWeightText({TFontStyle::fsBold}), u"bold;"},
      {FontWeightText({TFontStyle::fsItalic}), u"normal;"},
      {TimeRangeTitle(EncodeTime(8, 0, 0, 0), EncodeTime(8, 45, 0, 0)),
       u"title=\"von 08:00 bis 08:45 Uhr\""},
  };
  for (const auto& [Actual, Expected] : Cases) {
    EXPECT_EQ(Actual, Expected);
  }
}

// Each character is replaced once: "<" gives "&lt;", whose ampersand is not escaped again.
// Characters outside the markup set, such as the umlaut, stay as they are.
TEST(VELPublishHelpersTest, HTMLEscapeTurnsEveryMarkupCharacterIntoItsEntity) {
  EXPECT_EQ(HTMLEscape(u"<a href=\"x\">'&'</a> \u00E4"),
            u"&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt; \u00E4");
  // An entity is escaped again: the text is taken as it stands.
  EXPECT_EQ(HTMLEscape(u"&amp;"), u"&amp;amp;");
}

TEST(VELPublishHelpersTest, Colours) {
  struct Case {
    TColor Color;
    UStringView HTML;
  };
  // A TColor keeps red in its lowest byte, so the bytes swap for HTML: 5737262 is 0x578B2E and
  // becomes #2E8B57. With 0xFF in the top byte, the low part is the index of a system colour.
  const Case Cases[] = {
      {0x0000FF, u"#FF0000"},
      {5737262, u"#2E8B57"},
      {clWindowText, u"#000000"}, // the fonts' default colour
      {VELWindowColor, u"#FFFFFF"},
      {static_cast<TColor>(0xFF00000F), u"#F0F0F0"},  // button face
      {static_cast<TColor>(0x800000FF), u"#000000"},  // no such system colour
      {VELNoColor, u"#FFFFFF"},                       // only the low three bytes count
      {VELDefaultColor, u"#000000"},
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(ColorToHTML(C.Color), C.HTML) << C.Color;
  }
  EXPECT_EQ(ColorToCSS(VELDefaultColor), u"inherited");
  EXPECT_EQ(ColorToCSS(clWindowText), u"#000000");
  EXPECT_EQ(ColorToCSS(0x0000FF), u"#FF0000");
}

TEST(VELPublishHelpersTest, FloatToCSS) {
  // At most three decimals, with trailing zeros dropped, no exponent for large values and no minus
  // sign on a rounded zero. Halves round by the decimal value: 1.0005 is stored as a double
  // slightly below that, yet must give 1.001.
  const std::pair<double, UStringView> Cases[] = {
      {12.5, u"12.5"},     {3, u"3"},          {0.12345, u"0.123"},     {0, u"0"},
      {-1.25, u"-1.25"},   {-0.0004, u"0"},    {0.0005, u"0.001"},      {1.0005, u"1.001"},
      {999.9996, u"1000"}, {2.675, u"2.675"},  {0.9994999, u"0.999"},   {1e20, u"100000000000000000000"},
  };
  for (const auto& [Value, Expected] : Cases) {
    EXPECT_EQ(FloatToCSS(Value), Expected) << Value;
  }
}

TEST(VELPublishHelpersTest, DatePlaceholdersTakeTheTimeOfTheGivenClock) {
  const TTestClock Clock(TestMorningUtc);
  // The text between the name and the closing mark is the date format; without one the date is
  // written as yyyy-mm-dd. After hours "mm" means minutes, so "dd.mm.yyyy hh:mm" gives 02 for the
  // month and 15 for the minutes. An opening mark and name with no closing mark are removed, while
  // unknown names stay.
  const std::pair<UStringView, UStringView> Cases[] = {
      {u"Stand %now%", u"Stand 2027-02-03"},
      {u"%NOWdd.mm.yyyy hh:mm%", u"03.02.2027 10:15"},
      {u"a %NOW b", u"a  b"},
      {u"%NOW%/%nowhh:nn%/%NoW%", u"2027-02-03/10:15/2027-02-03"},
      {u"%NOWyyyy% und %NOW", u"2027 und "},
      {u"%TIME% %NOWdd%%", u"%TIME% 03%"},
      {u"ohne Platzhalter", u"ohne Platzhalter"},
      {u"", u""},
  };
  for (const auto& [Line, Expected] : Cases) {
    EXPECT_EQ(ReplaceDatePlaceholder(Line, u"NOW", u"%", Clock), Expected)
        << ToUtf8(Line);
  }
  // The local date: late in the evening by UTC it is the next day here.
  EXPECT_EQ(ReplaceDatePlaceholder(u"%now%", u"now", u"%", TTestClock(TestLateEveningUtc)),
            u"2027-02-04");
}

TEST(VELPublishHelpersTest, PlaceholdersInLines) {
  const TTestClock Clock(TestMorningUtc);
  TStringList Lines;
  Lines.Add(u"<p>%NOW%</p>");
  Lines.Add(u"%Author%, %AUTHOR%");
  // The lines are changed in place and also returned as one text with a line break after each, the
  // last included. The next call therefore starts from the replaced date.
  EXPECT_EQ(ReplaceDatePlaceholderInLines(Lines, u"NOW", u"%", Clock),
            u"<p>2027-02-03</p>\r\n%Author%, %AUTHOR%\r\n");
  EXPECT_EQ(Lines[0], u"<p>2027-02-03</p>");
  // The empty value gives way to the fallback "Schule"; below, a value that is not empty wins over
  // "-". Names match in any letter case.
  EXPECT_EQ(ReplacePlaceholderInLines(Lines, u"%AUTHOR%", u"", u"Schule"),
            u"<p>2027-02-03</p>\r\nSchule, Schule\r\n");
  EXPECT_EQ(Lines[1], u"Schule, Schule");
  TStringList Other;
  Other.Add(u"%SITECITY%");
  EXPECT_EQ(ReplacePlaceholderInLines(Other, u"%sitecity%", u"Gro\u00DFstadt", u"-"),
            u"Gro\u00DFstadt\r\n");
}

TEST(VELPublishHelpersTest, FooterLines) {
  const TTestClock Clock(TestMorningUtc);
  // An empty part takes its separator with it, so no " | " is left dangling; with nothing but the
  // time, the line is the time alone.
  EXPECT_EQ(FooterLine(u"", u"Text", Clock), u"03-02-2027 10:15 | Text");
  EXPECT_EQ(FooterLine(u"Velora", u"", Clock), u"03-02-2027 10:15 | Velora");
  EXPECT_EQ(FooterLine(u"Velora", u"Text", Clock), u"03-02-2027 10:15 | Velora | Text");
  EXPECT_EQ(FooterLineWithLink(u"https://example.org/", u"Velora", u"Text", Clock),
            u"03-02-2027 10:15 | <a href=\"https://example.org/\"  target=_blank>Velora</a> | "
            u"Text");
  EXPECT_EQ(FooterLineWithLink(u"", u"", u"", Clock), u"03-02-2027 10:15");
}

TEST(VELPublishHelpersTest, DecodeURLText) {
  const std::pair<UStringView, UStringView> Cases[] = {
      {u"%41+%%", u"A %"},
      {u"J%C3%B6rg", u"J\u00F6rg"},
      // Encoded twice: the first decode spells the UTF-8 bytes in the code page.
      {u"J%C3%83%C2%B6rg", u"J\u00F6rg"},
      {u"J\u00C3\u00B6rg", u"J\u00F6rg"},
      {u"J\u00F6rg", u"J\u00F6rg"},
      {u"%E2%82%AC 5", u"\u20AC 5"},
      {u"%c3%a4%2b", u"\u00E4+"},
      // Not UTF-8: the replacement character, which the code page lacks.
      {u"%FFx", u"\uFFFDx"},
      {u"a%%41", u"a%41"},
      {u"", u""},
  };
  for (const auto& [Text, Expected] : Cases) {
    EXPECT_EQ(DecodeURLText(Text), Expected) << ToUtf8(Text);
  }
  // Both characters after the percent sign must be hex digits; "%+1" makes sure that a sign is not
  // taken as part of a number.
  for (const UStringView Bad : {u"%4", u"%", u"x%G1", u"%+1", u"ok%4x"}) {
    EXPECT_THROW(DecodeURLText(Bad), EConvertError) << ToUtf8(Bad);
  }
  try {
    DecodeURLText(u"ab%4");
    FAIL();
  } catch (const EConvertError& E) {
    // The position counts from 1 and names the percent sign: in "ab%4" it is the third character.
    EXPECT_THAT(ToUtf8(E.Message()), HasSubstr("(%XX) an Position 3"));
  }
}

TEST(VELPublishHelpersTest, EncodeURLTextKeepsOnlyTheUnreservedCharacters) {
  // A space becomes %20, not a plus sign, and other characters are written as their UTF-8 bytes in
  // upper-case hex: the euro sign gives three.
  EXPECT_EQ(EncodeURLText(u"a b~-._Z09/+%?&=\u00C4\u20AC"),
            u"a%20b~-._Z09%2F%2B%25%3F%26%3D%C3%84%E2%82%AC");
  // The surrogate pair must be joined into one code point first, which gives four bytes; encoding
  // each half alone would not be valid UTF-8.
  EXPECT_EQ(EncodeURLText(u"\U0001F600"), u"%F0%9F%98%80");
  // Literal plus and percent signs come back unchanged only because encoding turns them into %2B
  // and %25.
  for (const UStringView Text : {u"a b+c%d", u"J\u00F6rg \u20AC", u"\U0001F600 100%"}) {
    EXPECT_EQ(DecodeURLText(EncodeURLText(Text)), Text) << ToUtf8(Text);
  }
}

TEST(VELPublishHelpersTest, MD5Hex) {
  EXPECT_EQ(MD5Hex(u"abc"), u"900150983cd24fb0d6963f7d28e17f72");
  // Empty text has a digest of its own and does not give an empty result.
  EXPECT_EQ(MD5Hex(u""), u"d41d8cd98f00b204e9800998ecf8427e");
  // The UTF-8 form, not the UTF-16 units.
  EXPECT_EQ(MD5Hex(u"J\u00F6rg"), u"ab07cb03f2e1d8576c934938b14cddc6");
}

} // namespace
} // namespace velora
