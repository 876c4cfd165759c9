/*
 * Checks the model's value types and text conversions: week and half-year sets, days, GUID texts
 * and the web form. The tests call free functions and small set types directly and compare the
 * results with fixed values, so they need no fixture and share no state. Where many inputs matter,
 * a local table of cases runs through one loop that prints the input when a case fails.
 */
#include "model/VELTypes.h"

#include "foundation/TesselSysDates.h"

#include <gtest/gtest.h>

#include <string>

namespace velora {
namespace {

UString Zeros(std::size_t ACount) {
  return UString(ACount, u'0');
}

// --- Week sets ------------------------------------------------------------------------------

TEST(VELWeeksTest, TextsPutWeekOneFirst) {
  EXPECT_EQ(WeeksToText(TVELWeeks()), Zeros(56));
  EXPECT_EQ(WeeksToText(TVELWeeks{1}), u"1" + Zeros(55));
  EXPECT_EQ(WeeksToText(TVELWeeks{56}), Zeros(55) + u"1");
  const UString Ends = u"1" + Zeros(54) + u"1";
  EXPECT_EQ(WeeksToText(TVELWeeks{1, 56}), Ends);
  EXPECT_EQ(TextToWeeks(Ends), (TVELWeeks{1, 56}));
  EXPECT_EQ(TextToWeeks(WeeksToText(TVELWeeks::All())), TVELWeeks::All());
}

TEST(VELWeeksTest, MaskHoldsWeekNAtBitNMinusOne) {
  EXPECT_EQ((TVELWeeks{1}).Mask(), 1u);
  EXPECT_EQ((TVELWeeks{56}).Mask(), std::uint64_t{1} << 55);
  EXPECT_EQ(TVELWeeks::All().Mask(), (std::uint64_t{1} << 56) - 1);
  EXPECT_EQ(TVELWeeks::All().Count(), 56);
  // Bits above week 56 and numbers outside 1..56 never become members.
  EXPECT_EQ(TVELWeeks::FromMask(~std::uint64_t{0}), TVELWeeks::All());
  // 57 and 64 would still fit into a 64-bit mask, so it takes a range check to keep them out, and
  // 0 and -1 would give a negative shift.
  TVELWeeks Weeks{0, 57, -1, 64};
  EXPECT_TRUE(Weeks.IsEmpty());
  EXPECT_FALSE(TVELWeeks::All().Contains(0));
  EXPECT_FALSE(TVELWeeks::All().Contains(57));
  Weeks.Include(3);
  Weeks.Exclude(3);
  EXPECT_TRUE(Weeks.IsEmpty());
}

TEST(VELWeeksTest, TextsOfAnotherLengthOrOtherCharactersGiveWhatTheyHold) {
  struct TCase {
    UString Text;
    TVELWeeks Expected;
  };
  // A text needs exactly 56 characters to be read; otherwise the leading "1" of the 55 and 57
  // character texts would come back as week 1. At the right length the position decides: in "x1
  // 0..." the one stands second, which gives week 2.
  const TCase Cases[] = {
      {u"", TVELWeeks()},
      {u"1" + Zeros(54), TVELWeeks()},            // 55 characters
      {u"1" + Zeros(56), TVELWeeks()},            // 57 characters
      {u"x1 0" + Zeros(51) + u"Y", TVELWeeks{2}}, // only "1" counts
      {u"11" + Zeros(54), TVELWeeks{1, 2}},
  };
  for (const TCase& Case : Cases) {
    EXPECT_EQ(TextToWeeks(Case.Text), Case.Expected) << ToUtf8(Case.Text);
  }
}

TEST(VELWeeksTest, HalfYearTexts) {
  EXPECT_EQ(GewaehltToText(TVELGewaehlt()), u"000000");
  EXPECT_EQ(GewaehltToText(TVELGewaehlt{1, 6}), u"100001");
  EXPECT_EQ(TextToGewaehlt(u"000001"), TVELGewaehlt{6});
  // The length has to be six here, so two or seven ones both give the empty set.
  EXPECT_EQ(TextToGewaehlt(u"11"), TVELGewaehlt());
  EXPECT_EQ(TextToGewaehlt(u"1111111"), TVELGewaehlt());
  EXPECT_EQ(TVELGewaehlt::All().Mask(), 0x3Fu);
}

// An empty operand means no restriction and leaves the other one unchanged. The empty result of
// two disjoint sets must therefore not be passed on as an operand, where it would count as all
// weeks again.
TEST(VELWeeksTest, CombineCountsAnEmptySetAsAllWeeks) {
  EXPECT_EQ(CombineWeeks(TVELWeeks{1, 2}, TVELWeeks{2, 3}), TVELWeeks{2});
  EXPECT_EQ(CombineWeeks(TVELWeeks(), TVELWeeks{5}), TVELWeeks{5});
  EXPECT_EQ(CombineWeeks(TVELWeeks{5}, TVELWeeks()), TVELWeeks{5});
  EXPECT_EQ(CombineWeeks(TVELWeeks(), TVELWeeks()), TVELWeeks::All());
  // Disjoint non-empty sets have no week in common.
  EXPECT_TRUE(CombineWeeks(TVELWeeks{1}, TVELWeeks{56}).IsEmpty());
}

// The index is 56 times the sum of the week numbers: {1, 2} gives 56 * 3 = 168, the same as {3}.
// Equal indexes therefore do not prove equal sets.
TEST(VELWeeksTest, SortIndexSumsFiftySixTimesTheWeeks) {
  EXPECT_EQ(WeeksSortIndex(TVELWeeks()), 0);
  EXPECT_EQ(WeeksSortIndex(TVELWeeks{1}), 56);
  EXPECT_EQ(WeeksSortIndex(TVELWeeks{1, 2}), 168);
  EXPECT_EQ(WeeksSortIndex(TVELWeeks{3}), 168);
  EXPECT_EQ(WeeksSortIndex(TVELWeeks::All()), 56 * (56 * 57 / 2));
}

// --- Days -------------------------------------------------------------------------------------

TEST(VELDaysTest, WeekdayIndexStartsWithSunday) {
  EXPECT_EQ(DayToWeekdayIndex(TVELDay::velSunday), 0);
  EXPECT_EQ(DayToWeekdayIndex(TVELDay::velMonday), 1);
  EXPECT_EQ(DayToWeekdayIndex(TVELDay::velSaturday), 6);
  EXPECT_EQ(DayToWeekdayIndex(TVELDay::velNoDay), 0);
  // Ordinals outside the type are folded, never out of 0..6.
  EXPECT_EQ(DayToWeekdayIndex(static_cast<TVELDay>(0x88)), 1); // 0x08 mod 7
  // The top bit is dropped before the modulo, so 255 becomes 127 and gives 1; 255 mod 7 would be
  // 3.
  EXPECT_EQ(DayToWeekdayIndex(static_cast<TVELDay>(255)), 127 % 7);
}

TEST(VELDaysTest, DaySetsHoldTheirDays) {
  TVELDays Days{TVELDay::velMonday, TVELDay::velSunday};
  EXPECT_TRUE(Days.Contains(TVELDay::velSunday));
  EXPECT_FALSE(Days.Contains(TVELDay::velNoDay));
  Days.Exclude(TVELDay::velMonday);
  Days.Exclude(TVELDay::velSunday);
  EXPECT_TRUE(Days.IsEmpty());
}

// A TDateTime counts days in floating point, so equal moments are compared as whole milliseconds
// rather than by their last bits.
std::int64_t MSecs(TDateTime AValue) {
  return DateTimeToMSecs(AValue);
}

TEST(VELDaysTest, MoveTimeToDayKeepsTheDayAndTakesTheTime) {
  const TDateTime Quarter = EncodeTime(8, 15, 0, 0);
  struct TCase {
    TDateTime Time;
    TDateTime Day;
    TDateTime Expected;
  };
  // Dates before the epoch are negative, but their fraction still counts forward within the day.
  // 1899-12-20 18:00 is -10.75: cutting towards zero gives day -10, while rounding down would land
  // on December 19. Likewise 1899-12-29 8:15 is -1.34375, and its fraction must lose the sign to
  // give 8:15.
  const TCase Cases[] = {
      {Quarter, EncodeDateTime(2024, 3, 1, 23, 59, 59, 999),
       EncodeDateTime(2024, 3, 1, 8, 15, 0, 0)},
      {EncodeDateTime(2020, 1, 1, 8, 15, 0, 0), EncodeDate(2024, 3, 1),
       EncodeDateTime(2024, 3, 1, 8, 15, 0, 0)},
      {EncodeTime(23, 59, 59, 999), EncodeDate(2024, 3, 1),
       EncodeDateTime(2024, 3, 1, 23, 59, 59, 999)},
      // Before 1899-12-30 the day is truncated towards zero and keeps its date.
      {Quarter, EncodeDateTime(1899, 12, 20, 18, 0, 0, 0),
       EncodeDateTime(1899, 12, 20, 8, 15, 0, 0)},
      {EncodeDateTime(1899, 12, 29, 8, 15, 0, 0), EncodeDate(2024, 3, 1),
       EncodeDateTime(2024, 3, 1, 8, 15, 0, 0)},
      {Quarter, 0, Quarter},
  };
  for (const TCase& Case : Cases) {
    EXPECT_EQ(MSecs(MoveTimeToDay(Case.Time, Case.Day)), MSecs(Case.Expected))
        << Case.Time << " onto " << Case.Day;
  }
}

// --- GUID texts -------------------------------------------------------------------------------

TEST(VELGuidTextTest, ThirtySixUpperCaseCharactersWithoutBraces) {
  EXPECT_EQ(GUIDToText(GUID_NULL), u"00000000-0000-0000-0000-000000000000");
  // The first three fields print as numbers with leading zeros, the eight bytes in array order
  // with a dash after the second.
  const TGUID Guid{0x0A1B2C3D, 0xABCD, 0x00EF, {0xAB, 0x01, 0x23, 0x45, 0x67, 0x89, 0xCD, 0xEF}};
  EXPECT_EQ(GUIDToText(Guid), u"0A1B2C3D-ABCD-00EF-AB01-23456789CDEF");
  // The braced form around the same text.
  EXPECT_EQ(GUIDToString(Guid), u"{" + GUIDToText(Guid) + u"}");
}

// --- Web form ---------------------------------------------------------------------------------

TEST(VELWebEncodeTest, Table) {
  struct TCase {
    UString Text;
    UString Expected;
  };
  // Replacement comes before the escaping, so a character the code page lacks ends as "%3F", just
  // like a real question mark. A percent sign in the input is escaped again, and a lone high
  // surrogate does not swallow the "b" after it.
  const TCase Cases[] = {
      {u"", u""},
      {u"Mathe7b", u"Mathe7b"},
      {u"5 a", u"5+a"},
      {u"!$'()*-._@", u"!$'()*-._@"},
      {u"a/b&c=d%e+f#?", u"a%2Fb%26c%3Dd%25e%2Bf%23%3F"},
      {u"\t~", u"%09%7E"},
      // Characters of the code page from 128 up: the bytes of their UTF-8 form.
      {u"\u00E4", u"%C3%A4"},
      {u"Gro\u00DF", u"Gro%C3%9F"},
      {u"\u20AC", u"%E2%82%AC"}, // the euro sign lies in the code page
      {u"\u00A0", u"%C2%A0"},
      // What the code page lacks becomes "?", one per character.
      {u"\u0101", u"%3F"}, // a with macron
      {u"\u4E2D\u6587", u"%3F%3F"},
      {u"x\U0001F600y", u"x%3Fy"}, // a surrogate pair is one character
      {u"\U0001F600\U0001F600", u"%3F%3F"},
      {UString(u"a") + char16_t(0xD800) + u"b", u"a%3Fb"}, // a lone high surrogate
      {UString(1, char16_t(0xDC00)), u"%3F"},              // a lone low surrogate
  };
  for (const TCase& Case : Cases) {
    EXPECT_EQ(WebEncode(Case.Text), Case.Expected) << ToUtf8(Case.Text);
  }
}

} // namespace
} // namespace velora
