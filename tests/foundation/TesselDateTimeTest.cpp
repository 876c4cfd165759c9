/*
 * Pins down, through literal inputs and expected results, how time spans, dates and date-times are
 * built, calculated, compared, written and parsed. A date-time is a double counting days from
 * 1899-12-30, with the time of day in the fraction, and many cases probe what happens below zero,
 * where the fraction still counts forward. Results are mostly compared as ISO text through Iso,
 * and expected errors through MessageOf, which turns an exception into its message. The fixture
 * sets the time zone to Berlin before each test. Afterwards it removes the clock or zone that a
 * test has put in place of the process-wide one.
 */
#include "foundation/TesselDateTime.h"
#include "support/TestSupport.h"

#include <cmath>
#include <cstdlib>
#include <ctime>

namespace velora {
namespace {

// Reports one constant UTC moment in milliseconds since 1970, so that code asking for the current
// time gives a predictable answer. It is installed by address through SetClock and therefore has
// to outlive the calls that use it.
class TFixedClock final : public TTesselClock {
public:
  explicit TFixedClock(std::int64_t AUtcMilliseconds) : FValue(AUtcMilliseconds) {}
  std::int64_t UtcMilliseconds() const override { return FValue; }

private:
  std::int64_t FValue;
};

// Gives the same offset for whatever moment is asked about, so summer time plays no part. The
// offset is in seconds and positive east of UTC: -12600 is later written as -03:30.
class TFixedZone final : public TLocalTimeZone {
public:
  explicit TFixedZone(std::int32_t AOffsetSeconds) : FOffset(AOffsetSeconds) {}
  TLocalZoneInfo ZoneAt(std::int64_t) const override { return {FOffset, false}; }

private:
  std::int32_t FOffset;
};

// Returns the raw day count without the wrapper types, so dates before 1899-12-30 stay negative
// here. The wrappers' constructors from a double would turn them into 0.
TDateTime DT(int Y, int M, int D, int H = 0, int N = 0, int S = 0, int MS = 0) {
  return EncodeDateTime(Y, M, D, H, N, S, MS);
}

// The clock time as written, for readable comparisons.
std::string Iso(TDateTime AValue) {
  // The false flag writes the clock time unconverted and ends it with Z. The Z in the expected
  // texts therefore says nothing about UTC; local Berlin times carry it too.
  return ToUtf8(FormatISODateTime(false, AValue));
}
std::string Iso(TTesselDateTime AValue) {
  return Iso(AValue.Value());
}
// A date is also printed with its time, so a fraction left over after date arithmetic would show
// up in the text.
std::string Iso(TTesselDate AValue) {
  return Iso(AValue.Value());
}

// Runs AFunc and returns the message of an exception of type E. An exception of another type
// passes through and fails the test. If nothing is thrown, the marker text comes back, which
// matches none of the expected messages.
template <typename E, typename F> UString MessageOf(F AFunc) {
  try {
    AFunc();
  } catch (const E& Error) {
    return Error.Message();
  }
  return u"<no exception>";
}

// Spans report their errors with the German text below, dates and date-times with this English
// one. The tests compare full messages, so the two are not interchangeable.
const UString OutOfRange = u"Argument is out of range.";
const UString InvalidSpan = u"Dauer ist ung\u00FCltig.";

class DateTimeRecords : public ::testing::Test {
protected:
  // Expected local times assume Berlin: one hour ahead of UTC in winter, two in summer. tzset is
  // needed after setenv to make the C library take over the changed variable.
  void SetUp() override {
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
  }
  // The fake clocks and zones are locals of the test bodies and are gone by now, so their
  // addresses must not stay installed for the next test.
  void TearDown() override {
    SetClock(nullptr);
    SetLocalTimeZone(nullptr);
  }
};

// --- Durations ---------------------------------------------------------------------------------

TEST_F(DateTimeRecords, TimeSpanComponents) {
  // Five arguments are days, hours, minutes, seconds and milliseconds: 86400000 + 7200000 + 180000
  // + 4000 + 5 = 93784005.
  const auto S = TTesselTimeSpan::Create(1, 2, 3, 4, 5);
  EXPECT_EQ(S.Value(), 93784005u);
  EXPECT_EQ(S.Days(), 1u);
  EXPECT_EQ(S.Hours(), 2u);
  EXPECT_EQ(S.Minutes(), 3u);
  EXPECT_EQ(S.Seconds(), 4u);
  EXPECT_EQ(S.Milliseconds(), 5u);
  // Shorter argument lists drop the largest units first, so the last argument is milliseconds in
  // each form. Create(2, 30, 0, 0) is 2 hours 30 minutes, while Create(90, 0, 0) starts at minutes
  // and Create(3, 250) at seconds.
  EXPECT_EQ(TTesselTimeSpan::Create(2, 30, 0, 0).Value(), 9000000u);
  EXPECT_EQ(TTesselTimeSpan::Create(90, 0, 0).Value(), 5400000u);
  EXPECT_EQ(TTesselTimeSpan::Create(3, 250).Value(), 3250u);
  EXPECT_EQ(TTesselTimeSpan::Create(7).Value(), 7u);
  EXPECT_EQ(static_cast<std::uint64_t>(TTesselTimeSpan(42)), 42u);
}

TEST_F(DateTimeRecords, TimeSpanArithmetic) {
  // 30 days are 2592000000 ms, more than a signed 32-bit integer holds, so the multiplication has
  // to be done in 64 bits. The next check takes the largest possible day count for the same
  // reason.
  EXPECT_EQ(TTesselTimeSpan().AddDays(30).Value(), 2592000000u);
  EXPECT_EQ(TTesselTimeSpan().AddDays(std::numeric_limits<std::int32_t>::max()).Value(),
            2147483647ull * 86400000ull);
  const TTesselTimeSpan Hour = TTesselTimeSpan::Create(1, 0, 0, 0);
  // Going down to exactly zero is allowed. One millisecond further, as in the -3600001 case below,
  // throws, because a span has no negative values.
  EXPECT_EQ(Hour.AddHours(-1).Value(), 0u);
  EXPECT_EQ(Hour.AddMinutes(-30).Value(), 1800000u);
  EXPECT_EQ(Hour.AddSeconds(1).AddMilliseconds(-1).Value(), 3600999u);
  EXPECT_EQ(MessageOf<ETesselDateTimeError>([&] { Hour.AddDays(-1); }), InvalidSpan);
  EXPECT_EQ(MessageOf<ETesselDateTimeError>([&] { Hour.AddMilliseconds(-3600001); }), InvalidSpan);

  EXPECT_EQ((Hour + Hour).Value(), 7200000u);
  // Addition wraps around silently, whereas subtraction below zero throws. Callers adding very
  // large spans get no error.
  EXPECT_EQ((TTesselTimeSpan(~0ull) + TTesselTimeSpan(2)).Value(), 1u); // modulo 2^64
  EXPECT_EQ((Hour - Hour).Value(), 0u);
  EXPECT_EQ((Hour - TTesselTimeSpan(1)).Value(), 3599999u);
  EXPECT_EQ(MessageOf<ETesselDateTimeError>([&] { (void)(TTesselTimeSpan(1) - Hour); }),
            InvalidSpan);

  EXPECT_TRUE(Hour == TTesselTimeSpan(3600000));
  EXPECT_TRUE(Hour != TTesselTimeSpan(1));
  EXPECT_TRUE(TTesselTimeSpan(1) < Hour);
  EXPECT_TRUE(Hour >= Hour);
  // Read as a signed number, ~0ull would be -1 and compare as smaller than an hour.
  EXPECT_TRUE(TTesselTimeSpan(~0ull) > Hour); // unsigned comparison
}

TEST_F(DateTimeRecords, TimeSpanTexts) {
  // The interval text uses the largest unit that divides the value without remainder: 5400000 ms
  // is no whole number of hours and becomes 90 minutes, 1500 ms is no whole number of seconds and
  // stays in milliseconds. The clock forms put a day count and a dot in front from one day
  // upwards. Milliseconds are padded to two digits, so 5 gives "05" and 345 stays "345".
  struct Case {
    std::uint64_t Value;
    UStringView Interval, MinSec, MinSecMSec;
  } Cases[] = {
      {0, u"", u"00:00:00", u"00:00:00:00"},
      {7200000, u"2 Stunden", u"02:00:00", u"02:00:00:00"},
      {60000, u"1 Minute", u"00:01:00", u"00:01:00:00"},
      {1500, u"1500 Millisekunden", u"00:00:01", u"00:00:01:500"},
      {1, u"1 Millisekunde", u"00:00:00", u"00:00:00:01"},
      {1000, u"1 Sekunde", u"00:00:01", u"00:00:01:00"},
      {3000, u"3 Sekunden", u"00:00:03", u"00:00:03:00"},
      {3600000, u"1 Stunde", u"01:00:00", u"01:00:00:00"},
      {5400000, u"90 Minuten", u"01:30:00", u"01:30:00:00"},
      {86400000, u"1 Tag", u"1.00:00:00", u"1.00:00:00:00"},
      {172800000, u"2 Tage", u"2.00:00:00", u"2.00:00:00:00"},
      {93784005, u"93784005 Millisekunden", u"1.02:03:04", u"1.02:03:04:05"},
      {12345, u"12345 Millisekunden", u"00:00:12", u"00:00:12:345"},
      {864000000000, u"10000 Tage", u"10000.00:00:00", u"10000.00:00:00:00"},
  };
  for (const auto& C : Cases) {
    const TTesselTimeSpan S(C.Value);
    EXPECT_EQ(S.ToString(TTesselTimeSpanFormat::tsfInterval), C.Interval) << C.Value;
    EXPECT_EQ(S.ToString(TTesselTimeSpanFormat::tsfMinSec), C.MinSec) << C.Value;
    EXPECT_EQ(S.ToString(TTesselTimeSpanFormat::tsfMinSecMSec), C.MinSecMSec) << C.Value;
    // Every text form reads back; the seconds form without its milliseconds.
    if (C.Value != 0) {
      // Zero is left out because its interval text is empty, and FromString rejects an empty text.
      EXPECT_EQ(TTesselTimeSpan::FromString(C.Interval).Value(), C.Value) << C.Value;
    }
    // The last field is read as a count of milliseconds and not as a decimal fraction, so "05"
    // comes back as 5.
    EXPECT_EQ(TTesselTimeSpan::FromString(C.MinSecMSec).Value(), C.Value) << C.Value;
    // The integer division drops the part the text does not show: 93784005 becomes 93784000.
    EXPECT_EQ(TTesselTimeSpan::FromString(C.MinSec).Value(), C.Value / 1000 * 1000) << C.Value;
  }
  // A format value outside the enumeration gives an empty text and no exception.
  EXPECT_EQ(TTesselTimeSpan(5).ToString(static_cast<TTesselTimeSpanFormat>(7)), u"");
}

TEST_F(DateTimeRecords, TimeSpanParsing) {
  // A number alone means hours, so "5" is 18000000 ms, and "1:30" is hours and minutes. A number
  // before a dot counts days. Unit words are matched without regard to case, and the space before
  // them is optional. Whatever follows a complete value is ignored: "2 Minuten 30" is 120000 and
  // the fifth field of "1:30:00:250:99" is dropped.
  struct Case {
    UStringView Text;
    std::uint64_t Value;
  } Cases[] = {
      {u"90 Minuten", 5400000},     {u"1:30", 5400000},
      {u"1:30:00", 5400000},        {u"0.01:30", 5400000},
      {u" 1 : 30 ", 5400000},       {u"\t1:30\r\n", 5400000},
      {u"5", 5 * 3600000ull},       {u"12345", 12345 * 3600000ull},
      {u"2 tage", 172800000},       {u"1 TAG", 86400000},
      {u"2Stunden", 7200000},       {u"1 Stunde", 3600000},
      {u"3 Sekunden", 3000},        {u"3 Millisekunden", 3},
      {u"1.02:03:04:05", 93784005}, {u"1:30abc", 5400000},
      {u"1:30:00:250:99", 5400250}, {u"2 Minuten 30", 120000},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(TTesselTimeSpan::FromString(C.Text).Value(), C.Value) << ToUtf8(C.Text);
  }
  // A separator with no number after it is an error, unlike trailing letters. The last two texts
  // overflow: the first number exceeds 64 bits by itself, the second fits but no longer does once
  // multiplied by 86400000 ms per day.
  for (const UStringView Bad : {u"abc", u"1:", u"1:30:", u"", u"   ", u"1.", u"-5",
                                u"99999999999999999999", u"213503982334602 Tage"}) {
    EXPECT_EQ(MessageOf<ETesselDateTimeError>([&] { TTesselTimeSpan::FromString(Bad); }),
              InvalidSpan)
        << ToUtf8(Bad);
    // The overload with a second argument returns that value where the other one throws.
    EXPECT_EQ(TTesselTimeSpan::FromString(Bad, TTesselTimeSpan(77)).Value(), 77u);
  }
  EXPECT_EQ(TTesselTimeSpan::FromString(u"1:30", TTesselTimeSpan(77)).Value(), 5400000u);
}

// --- Dates -------------------------------------------------------------------------------------

TEST_F(DateTimeRecords, DateConstruction) {
  // The factories taking year, month and day, or a text, keep days before 1899-12-30 as negative
  // numbers. The constructor from a double, tested further down, turns negatives into 0.
  EXPECT_DOUBLE_EQ(TTesselDate::Create(2024, 2, 29).Value(), DT(2024, 2, 29));
  EXPECT_DOUBLE_EQ(TTesselDate::Create(1899, 12, 29).Value(), -1.0); // kept before 1899-12-30
  // Covers both ends of each field: years run from 1 to 9999, months and days start at 1, and the
  // last day depends on month and leap year, so 29 February fails for 2023.
  for (const auto& Date : {std::tuple{2024, 2, 30}, std::tuple{2023, 2, 29}, std::tuple{0, 1, 1},
                           std::tuple{10000, 1, 1}, std::tuple{2024, 0, 1}, std::tuple{2024, 13, 1},
                           std::tuple{2024, 1, 0}, std::tuple{2024, 4, 31}}) {
    // Named copies: clang 14 does not let a lambda capture structured bindings.
    const auto [Y, M, D] = Date;
    const int Year = Y, Month = M, Day = D;
    EXPECT_EQ(MessageOf<ETesselDateTimeError>([&] {
                TTesselDate::Create(static_cast<std::uint16_t>(Year),
                                    static_cast<std::uint16_t>(Month),
                                    static_cast<std::uint16_t>(Day));
              }),
              OutOfRange)
        << Y << '-' << M << '-' << D;
  }
  // From a date-time value: truncated, negative gives 0.
  EXPECT_DOUBLE_EQ(TTesselDate(45356.75).Value(), 45356.0);
  EXPECT_DOUBLE_EQ(TTesselDate::Create(45356.75).Value(), 45356.0);
  EXPECT_DOUBLE_EQ(TTesselDate(-5.5).Value(), 0.0);
  EXPECT_DOUBLE_EQ(TTesselDate(-0.5).Value(), 0.0);
  // Cutting -0.5 down to whole days gives -0.0, which compares equal to 0.0. The sign bit is
  // therefore checked separately.
  EXPECT_FALSE(std::signbit(TTesselDate(-0.5).Value()));
  // NaN compares false with every number, so a plain test for values below zero would let it
  // through.
  EXPECT_DOUBLE_EQ(TTesselDate(NAN).Value(), 0.0);

  // Texts with the current settings (German) or the given ones.
  EXPECT_DOUBLE_EQ(TTesselDate::Create(u"05.03.2024").Value(), DT(2024, 3, 5));
  EXPECT_DOUBLE_EQ(TTesselDate::Create(u"29.12.1899").Value(), -1.0);
  // The short date format supplies the order of the fields and the separator setting the character
  // between them, so both have to change to read year-first texts.
  TFormatSettings ISO = GermanFormatSettings();
  ISO.ShortDateFormat = u"yyyy-mm-dd";
  ISO.DateSeparator = u'-';
  EXPECT_DOUBLE_EQ(TTesselDate::Create(u"2024-03-05", ISO).Value(), DT(2024, 3, 5));
  // A day that does not exist and a text that is no date at all give the same error.
  EXPECT_EQ(MessageOf<ETesselDateTimeError>([] { TTesselDate::Create(u"31.02.2024"); }),
            OutOfRange);
  EXPECT_EQ(MessageOf<ETesselDateTimeError>([] { TTesselDate::Create(u"heute"); }), OutOfRange);
}

TEST_F(DateTimeRecords, DateArithmetic) {
  // The last day of a long month is chosen to show the clamping: one month later is 29 February
  // 2024, two months earlier 30 November 2023. The leap day moved on by a year becomes 28
  // February.
  const TTesselDate D = TTesselDate::Create(2024, 1, 31);
  EXPECT_EQ(Iso(D.AddDays(1)), "2024-02-01T00:00:00.000Z");
  EXPECT_EQ(Iso(D.AddDays(-31)), "2023-12-31T00:00:00.000Z");
  EXPECT_EQ(Iso(D.AddWeeks(2)), "2024-02-14T00:00:00.000Z");
  EXPECT_EQ(Iso(D.AddMonths(1)), "2024-02-29T00:00:00.000Z");
  EXPECT_EQ(Iso(D.AddMonths(-2)), "2023-11-30T00:00:00.000Z");
  EXPECT_EQ(Iso(TTesselDate::Create(2024, 2, 29).AddYears(1)), "2025-02-28T00:00:00.000Z");
  // The start value is -1.0, and the sum reaches day 0 without being clamped on the way.
  EXPECT_EQ(Iso(TTesselDate::Create(1899, 12, 29).AddDays(1)), "1899-12-30T00:00:00.000Z");
  // A result before 1899-12-30 becomes 0.
  EXPECT_DOUBLE_EQ(D.AddDays(-50000).Value(), 0.0);
  EXPECT_DOUBLE_EQ(TTesselDate::Create(1899, 12, 29).AddMonths(-1).Value(), 0.0);
  // 2024 + 8000 is past the year 9999. Leaving the range at the top throws, while a date slightly
  // before 1899-12-30 becomes 0.
  EXPECT_EQ(MessageOf<ETesselDateTimeError>([&] { D.AddYears(8000); }), OutOfRange);
  // Written as a subtraction because 2147483648 does not fit an int, so its negation would not be
  // an int literal. The smallest int cannot be negated within its own type either, which makes it
  // a good test for the month calculation.
  EXPECT_EQ(MessageOf<ETesselDateTimeError>([&] { D.AddMonths(-2147483647 - 1); }), OutOfRange);
  EXPECT_EQ(MessageOf<ETesselDateTimeError>([&] { D.AddDays(2147483647); }), OutOfRange);

  // Adding less than a day keeps the date.
  EXPECT_EQ(Iso(D + TTesselTimeSpan::Create(23, 0, 0, 0)), "2024-01-31T00:00:00.000Z");
  // 25 hours hold one whole day, and the hour left over is dropped.
  EXPECT_EQ(Iso(D + TTesselTimeSpan::Create(25, 0, 0, 0)), "2024-02-01T00:00:00.000Z");
  // Subtraction is not the mirror of addition here: one millisecond before midnight already
  // belongs to the previous day, so the date moves back.
  EXPECT_EQ(Iso(D - TTesselTimeSpan::Create(1)), "2024-01-30T00:00:00.000Z");
  EXPECT_DOUBLE_EQ((TTesselDate() - TTesselTimeSpan::Create(1)).Value(), 0.0);
  // 2^62 ms is about 53 billion days. A span this large throws, whereas stepping just below day 0
  // in the line above gives 0.
  EXPECT_EQ(MessageOf<ETesselDateTimeError>([&] { (void)(D - TTesselTimeSpan(1ull << 62)); }),
            OutOfRange);
  EXPECT_EQ(MessageOf<ETesselDateTimeError>([&] { (void)(D + TTesselTimeSpan(~0ull)); }),
            OutOfRange);

  const TTesselDate Later = TTesselDate::Create(2024, 2, 2);
  EXPECT_EQ((Later - D).Value(), 2ull * 86400000ull);
  EXPECT_EQ((D - D).Value(), 0u);
  // Subtracting a later date throws, since the resulting span cannot be negative. The same
  // operation on two date-times returns the distance instead.
  EXPECT_EQ(MessageOf<ETesselDateTimeError>([&] { (void)(D - Later); }), OutOfRange);

  EXPECT_TRUE(D < Later);
  EXPECT_TRUE(Later > D);
  // The constructor cuts the fraction off, so both sides hold the same whole day.
  EXPECT_TRUE(D == TTesselDate(D.Value() + 0.9));
  EXPECT_TRUE(D != Later);
}

TEST_F(DateTimeRecords, DateTextsAndConversions) {
  // UnixDateDelta is the day number of 1970-01-01, so the difference counts days since then and
  // the product milliseconds. Rounding matters because the fraction of a day is inexact in a
  // double, and a bare cast could lose a millisecond.
  const TFixedClock Clock(static_cast<std::int64_t>(
      std::llround((DT(2024, 3, 5, 23, 30) - UnixDateDelta) * MSecsPerDay)));
  SetClock(&Clock);
  // 23:30 UTC is already the next day in Berlin.
  EXPECT_EQ(Iso(TTesselDate::Today()), "2024-03-06T00:00:00.000Z");

  const TTesselDate D = TTesselDate::Create(2024, 3, 5);
  EXPECT_EQ(D.ToString(), u"05.03.2024");
  EXPECT_EQ(D.ToString(u"ddd dd.mm.yyyy"), u"Di 05.03.2024");
  TFormatSettings S = GermanFormatSettings();
  // The slash in the pattern stands for the date separator and is replaced by the one set below,
  // so the text comes out as 2024-03-05.
  S.ShortDateFormat = u"yyyy/mm/dd";
  S.DateSeparator = u'-';
  EXPECT_EQ(D.ToString(S), u"2024-03-05");
  EXPECT_EQ(D.ToString(u"d. mmmm yyyy", S), u"5. M\u00E4rz 2024");
  EXPECT_EQ(D.ToISO8601(), u"2024-03-05");
  // An empty date is written as day 0. An empty date-time gives an empty text instead.
  EXPECT_EQ(TTesselDate().ToISO8601(), u"1899-12-30");

  EXPECT_DOUBLE_EQ(TTesselDate::FromISO8601(u"2024-03-05").Value(), D.Value());
  // Reading ISO text clamps days before 1899-12-30 to 0, although Create(1899, 12, 29) keeps -1.0.
  EXPECT_DOUBLE_EQ(TTesselDate::FromISO8601(u"1899-12-29").Value(), 0.0);
  // The third field is the day of the week with Sunday as 0, so Tuesday is 2. On the way back the
  // hour 7 is dropped.
  EXPECT_EQ(D.ToWindowsTime(), (TSystemTime{2024, 3, 2, 5, 0, 0, 0, 0}));
  EXPECT_DOUBLE_EQ(TTesselDate::FromWindowsTime(TSystemTime{2024, 3, 2, 5, 7, 0, 0, 0}).Value(),
                   D.Value());
  // The date is taken as midnight UTC without a Berlin offset: day 45356 minus 25569 is 19787
  // days, times 86400 seconds. Reading back drops the extra hour.
  EXPECT_EQ(D.ToUnixTime(), 1709596800);
  EXPECT_DOUBLE_EQ(TTesselDate::FromUnixTime(1709596800 + 3600).Value(), D.Value());
  // -2209161600 is 1899-12-30 in Unix seconds, so a day earlier is clamped to 0.
  EXPECT_DOUBLE_EQ(TTesselDate::FromUnixTime(-2209161600LL - 86400).Value(), 0.0);
}

TEST_F(DateTimeRecords, OrdinalsOfTheEnumerations) {
  // Ordinals start at 1 with Monday, and Sunday is 7. This differs from the weekday in
  // TSystemTime, where Sunday is 0.
  EXPECT_EQ(TTesselDate::DayOfWeekFromOrdinal(1), TTesselDayOfWeek::Monday);
  EXPECT_EQ(TTesselDate::DayOfWeekFromOrdinal(6), TTesselDayOfWeek::Saturday);
  EXPECT_EQ(TTesselDate::DayOfWeekFromOrdinal(7), TTesselDayOfWeek::Sunday);
  EXPECT_EQ(TTesselDate::DayOfMonthFromOrdinal(1), TTesselDayOfMonth::Day1);
  EXPECT_EQ(TTesselDate::DayOfMonthFromOrdinal(31), TTesselDayOfMonth::Day31);
  EXPECT_EQ(TTesselDate::MonthFromOrdinal(1), TTesselMonth::January);
  EXPECT_EQ(TTesselDate::MonthFromOrdinal(12), TTesselMonth::December);
  EXPECT_EQ(TTesselDate::WeekOfMonthFromOrdinal(5), TTesselWeekOfMonth::Week5);
  // LastDay and LastWeek share their numbers with Day31 and Week5. Code cannot tell the 31st from
  // the last day of the month by value.
  EXPECT_EQ(static_cast<int>(TTesselDayOfMonth::LastDay), 31);
  EXPECT_EQ(static_cast<int>(TTesselWeekOfMonth::LastWeek), 5);
  EXPECT_EQ(static_cast<int>(TTesselTimeSpanFormat::tsfMinSecMSec), 2);
  for (const int Bad : {0, 8, -1}) {
    EXPECT_EQ(MessageOf<ETesselDateTimeError>([&] { TTesselDate::DayOfWeekFromOrdinal(Bad); }),
              OutOfRange);
  }
  for (const int Bad : {0, 32}) {
    EXPECT_EQ(MessageOf<ETesselDateTimeError>([&] { TTesselDate::DayOfMonthFromOrdinal(Bad); }),
              OutOfRange);
  }
  for (const int Bad : {0, 13}) {
    EXPECT_EQ(MessageOf<ETesselDateTimeError>([&] { TTesselDate::MonthFromOrdinal(Bad); }),
              OutOfRange);
  }
  for (const int Bad : {0, 6}) {
    EXPECT_EQ(MessageOf<ETesselDateTimeError>([&] { TTesselDate::WeekOfMonthFromOrdinal(Bad); }),
              OutOfRange);
  }
}

// --- Date and time -----------------------------------------------------------------------------

TEST_F(DateTimeRecords, DateTimeConstruction) {
  // Like the date type, the constructor turns negative values and NaN into 0.
  EXPECT_DOUBLE_EQ(TTesselDateTime(-3.0).Value(), 0.0);
  EXPECT_DOUBLE_EQ(TTesselDateTime(NAN).Value(), 0.0);
  EXPECT_DOUBLE_EQ(TTesselDateTime::Create(45356.25).Value(), 45356.25);
  // With two arguments the day and the time of day are given separately. A negative time counts as
  // midnight and does not move the result into the previous day.
  EXPECT_DOUBLE_EQ(TTesselDateTime::Create(45356, 0.5).Value(), 45356.5);
  EXPECT_DOUBLE_EQ(TTesselDateTime::Create(45356, -0.5).Value(), 45356.0);
  // Before 1899-12-30 the time of day is laid on the right side of the day.
  EXPECT_EQ(Iso(TTesselDateTime::Create(-1, 0.25)), "1899-12-29T06:00:00.000Z");

  EXPECT_EQ(Iso(TTesselDateTime::Create(2024, 3, 5, 7, 8, 9, 10)), "2024-03-05T07:08:09.010Z");
  // 24:00 is accepted as midnight of the next day, here stepping over the leap day into March. Any
  // minute, second or millisecond added to it is refused, as the second and third rows of the
  // table below show.
  EXPECT_EQ(Iso(TTesselDateTime::Create(2024, 2, 29, 24, 0, 0, 0)), "2024-03-01T00:00:00.000Z");
  EXPECT_EQ(Iso(TTesselDateTime::Create(1899, 12, 29, 6, 0, 0, 0)), "1899-12-29T06:00:00.000Z");
  EXPECT_DOUBLE_EQ(TTesselDateTime::Create(1899, 12, 29, 6, 0, 0, 0).Value(), -1.25);
  // Each row breaks one rule. The row for 9999-12-31 at 24:00 is refused because the next midnight
  // lies in the year 10000.
  struct Bad {
    std::uint16_t Y, M, D, H, N, S, MS;
  } Bads[] = {
      {2024, 2, 30, 0, 0, 0, 0},   {2024, 1, 1, 24, 0, 0, 1}, {2024, 1, 1, 24, 1, 0, 0},
      {2024, 1, 1, 23, 60, 0, 0},  {2024, 1, 1, 0, 0, 60, 0}, {2024, 1, 1, 0, 0, 0, 1000},
      {9999, 12, 31, 24, 0, 0, 0}, {0, 1, 1, 0, 0, 0, 0},
  };
  for (const auto& B : Bads) {
    EXPECT_EQ(MessageOf<ETesselDateTimeError>(
                  [&] { TTesselDateTime::Create(B.Y, B.M, B.D, B.H, B.N, B.S, B.MS); }),
              OutOfRange)
        << B.Y << '-' << B.M << '-' << B.D << ' ' << B.H << ':' << B.N << ':' << B.S;
  }

  EXPECT_EQ(Iso(TTesselDateTime::Create(u"05.03.2024 07:08:09")), "2024-03-05T07:08:09.000Z");
  // A text with a time alone falls on day 0, which prints as 1899-12-30.
  EXPECT_EQ(Iso(TTesselDateTime::Create(u"07:08")), "1899-12-30T07:08:00.000Z");
  EXPECT_EQ(MessageOf<ETesselDateTimeError>([] { TTesselDateTime::Create(u"morgen"); }),
            OutOfRange);
  TFormatSettings S = GermanFormatSettings();
  // Date and time now use the same separator, so the space between them is what tells the parts
  // apart.
  S.TimeSeparator = u'.';
  EXPECT_EQ(Iso(TTesselDateTime::Create(u"05.03.2024 07.08", S)), "2024-03-05T07:08:00.000Z");
}

// Calculations follow the real time line and not the raw doubles. 18:00 on 1899-12-29 is stored as
// -1.75 and 06:00 the next day as 0.25: the doubles differ by 2, the moments by half a day, which
// is what the last check expects.
TEST_F(DateTimeRecords, DateTimeArithmetic) {
  const TTesselDateTime V = TTesselDateTime::Create(2024, 1, 31, 7, 8, 9, 10);
  EXPECT_EQ(Iso(V.AddMonths(1)), "2024-02-29T07:08:09.010Z");
  EXPECT_EQ(Iso(V.AddYears(-1)), "2023-01-31T07:08:09.010Z");
  EXPECT_EQ(Iso(V.AddDays(1)), "2024-02-01T07:08:09.010Z");
  EXPECT_EQ(Iso(V.AddHours(25)), "2024-02-01T08:08:09.010Z");
  EXPECT_EQ(Iso(V.AddMinutes(-8)), "2024-01-31T07:00:09.010Z");
  EXPECT_EQ(Iso(V.AddSeconds(51)), "2024-01-31T07:09:00.010Z");
  EXPECT_EQ(Iso(V.AddMilliseconds(-11)), "2024-01-31T07:08:08.999Z");
  // A result before 1899-12-30 becomes 0.
  EXPECT_DOUBLE_EQ(TTesselDateTime::Create(1899, 12, 29, 6, 0, 0, 0).AddHours(12).Value(), 0.0);
  // -1.25 is 06:00 on 29 December, so a day later is 0.25. Adding 1 to the raw double would give
  // -0.25.
  EXPECT_EQ(Iso(TTesselDateTime::Create(1899, 12, 29, 6, 0, 0, 0).AddDays(1)),
            "1899-12-30T06:00:00.000Z");
  EXPECT_DOUBLE_EQ(TTesselDateTime().AddMilliseconds(-1).Value(), 0.0);
  // Four million days are nearly 11000 years, which passes the year 9999.
  EXPECT_EQ(MessageOf<ETesselDateTimeError>([&] { V.AddDays(4000000); }), OutOfRange);
  EXPECT_EQ(MessageOf<ETesselDateTimeError>([&] { V.AddYears(100000); }), OutOfRange);
  // The constructor accepts this huge value; the range is checked when something is added to it.
  EXPECT_EQ(MessageOf<ETesselDateTimeError>([] { TTesselDateTime(1e300).AddDays(1); }), OutOfRange);

  const TTesselTimeSpan Span = TTesselTimeSpan::Create(1, 2, 0, 0, 0);
  EXPECT_EQ(Iso(V + Span), "2024-02-01T09:08:09.010Z");
  EXPECT_EQ(Iso(V - Span), "2024-01-30T05:08:09.010Z");
  const TTesselDateTime W = TTesselDateTime::Create(2024, 2, 1, 9, 8, 9, 10);
  EXPECT_EQ((W - V).Value(), Span.Value());
  // The distance between two date-times has no sign, so the order of the operands does not matter.
  EXPECT_EQ((V - W).Value(), Span.Value());
  // Across 1899-12-30 the time line is straight.
  EXPECT_EQ((TTesselDateTime::Create(1899, 12, 30, 6, 0, 0, 0) -
             TTesselDateTime::Create(1899, 12, 29, 18, 0, 0, 0))
                .Value(),
            12u * 3600000u);
}

TEST_F(DateTimeRecords, DateTimeComparisons) {
  const TTesselDateTime A = TTesselDateTime::Create(45356.5);
  // Less than half a millisecond apart is the same moment.
  EXPECT_TRUE(A == TTesselDateTime::Create(45356.5 + 0.4 / MSecsPerDay));
  // A whole millisecond is the smallest step that counts as a difference.
  EXPECT_TRUE(A != TTesselDateTime::Create(45356.5 + 1.0 / MSecsPerDay));
  EXPECT_TRUE(A < TTesselDateTime::Create(45356.5 + 1.0 / MSecsPerDay));
  EXPECT_TRUE(A > TTesselDateTime::Create(45356.25));
  EXPECT_TRUE(A < TTesselDateTime::Create(45357.1));
  EXPECT_TRUE(A >= A);
  // Before 1899-12-30 the time of day decides within a day.
  const auto Morning = TTesselDateTime::Create(1899, 12, 29, 6, 0, 0, 0);
  const auto Noon = TTesselDateTime::Create(1899, 12, 29, 12, 0, 0, 0);
  EXPECT_TRUE(Morning < Noon);
  EXPECT_TRUE(TTesselDateTime::Create(1899, 12, 28, 23, 0, 0, 0) < Morning);
  EXPECT_TRUE(TTesselDateTime::Empty().IsEmpty());
  EXPECT_FALSE(A.IsEmpty());
}

TEST_F(DateTimeRecords, DateTimeTextsAndNow) {
  // The clock holds 06:08:09.010 UTC, which Now turns into 07:08:09.010 Berlin winter time.
  const TFixedClock Clock(static_cast<std::int64_t>(
      std::llround((DT(2024, 3, 5, 6, 8, 9, 10) - UnixDateDelta) * MSecsPerDay)));
  SetClock(&Clock);
  const TTesselDateTime Now = TTesselDateTime::Now();
  EXPECT_EQ(Iso(Now), "2024-03-05T07:08:09.010Z");
  EXPECT_EQ(Now.ToISO8601(false), u"2024-03-05T07:08:09.010Z");
  EXPECT_EQ(Now.ToISO8601(true), u"2024-03-05T07:08:09.010+01:00");
  EXPECT_EQ(Now.ToString(), u"05.03.2024 07:08:09");
  // Directly after hours, mm stands for minutes and not for the month.
  EXPECT_EQ(Now.ToString(u"hh:mm"), u"07:08");
  // An empty pattern, like the pattern "c" below, means the general form: the short date followed
  // by the long time format. That is why changing LongTimeFormat removes the seconds.
  EXPECT_EQ(Now.ToString(u""), u"05.03.2024 07:08:09");
  TFormatSettings S = GermanFormatSettings();
  S.LongTimeFormat = u"hh:nn";
  EXPECT_EQ(Now.ToString(S), u"05.03.2024 07:08");
  EXPECT_EQ(Now.ToString(u"c", S), u"05.03.2024 07:08");
  // At midnight the general form leaves the time out.
  EXPECT_EQ(TTesselDateTime::Create(2024, 3, 5, 0, 0, 0, 0).ToString(), u"05.03.2024");
  // Without settings an empty value gives an empty text. With explicit settings it is formatted
  // like an ordinary day 0.
  EXPECT_EQ(TTesselDateTime().ToString(), u"");
  EXPECT_EQ(TTesselDateTime().ToString(S), u"30.12.1899");
  EXPECT_EQ(TTesselDateTime().ToISO8601(false), u"");
  EXPECT_EQ(TTesselDateTime().ToISO8601(true), u"");

  EXPECT_EQ(Now.ToWindowsTime(), (TSystemTime{2024, 3, 2, 5, 7, 8, 9, 10}));
  EXPECT_EQ(Iso(TTesselDateTime::FromWindowsTime(Now.ToWindowsTime())), Iso(Now));
  // The local clock time is counted as if it were UTC: 1709596800 for the date plus 25689 seconds
  // for 07:08:09. The 10 milliseconds are lost, so the way back ends in .000.
  EXPECT_EQ(Now.ToUnixTime(), 1709622489);
  EXPECT_EQ(Iso(TTesselDateTime::FromUnixTime(1709622489)), "2024-03-05T07:08:09.000Z");
  EXPECT_DOUBLE_EQ(TTesselDateTime::FromUnixTime(-2209161600LL - 1).Value(), 0.0);
  // The offset in the text is skipped, so the result is 07:08 and not a converted time.
  EXPECT_EQ(Iso(TTesselDateTime::FromISO8601(u"2024-03-05T07:08:09.010+05:00")),
            "2024-03-05T07:08:09.010Z");
}

// --- ISO 8601
// ---------------------------------------------------------------------------------------

TEST_F(DateTimeRecords, IsoWriting) {
  const TDateTime V = DT(2024, 3, 5, 7, 8, 9, 10);
  EXPECT_EQ(FormatISODate(V), u"2024-03-05");
  EXPECT_EQ(FormatISODate(DT(1, 1, 1)), u"0001-01-01");
  // Without the zone flag the text ends in Z although nothing is converted. With the flag the
  // local offset is appended, and the clock time still stays as it is.
  EXPECT_EQ(FormatISOTime(false, V), u"07:08:09.010Z");
  EXPECT_EQ(FormatISODateTime(false, V), u"2024-03-05T07:08:09.010Z");
  EXPECT_EQ(FormatISODateTime(true, V), u"2024-03-05T07:08:09.010+01:00");
  EXPECT_EQ(FormatISOTime(true, EncodeTime(7, 8, 9, 10)), u"07:08:09.010+01:00");
  EXPECT_EQ(FormatISODateTime(true, DT(2024, 7, 1, 12)), u"2024-07-01T12:00:00.000+02:00");
  // Twice-lived hour: standard time.
  EXPECT_EQ(FormatISODateTime(true, DT(2024, 10, 27, 2, 30)), u"2024-10-27T02:30:00.000+01:00");
  // Clocks jump from 02:00 to 03:00 on this night, so 02:30 has no offset to write. The call
  // without the flag needs no offset and succeeds.
  EXPECT_THROW(FormatISODateTime(true, DT(2024, 3, 31, 2, 30)), ELocalTimeInvalid);
  EXPECT_EQ(FormatISODateTime(false, DT(2024, 3, 31, 2, 30)), u"2024-03-31T02:30:00.000Z");
  EXPECT_EQ(FormatISODateTime(false, -1.25), u"1899-12-29T06:00:00.000Z");

  // Even an offset of zero is written as +00:00 when the zone is asked for, so Z remains the sign
  // of a text without zone information.
  const TFixedZone Utc(0);
  SetLocalTimeZone(&Utc);
  EXPECT_EQ(FormatISODateTime(true, V), u"2024-03-05T07:08:09.010+00:00");
  // -12600 seconds are split into 3 hours and 30 minutes with one sign in front of both.
  const TFixedZone West(-(3 * 3600 + 30 * 60));
  SetLocalTimeZone(&West);
  EXPECT_EQ(FormatISODateTime(true, V), u"2024-03-05T07:08:09.010-03:30");
  EXPECT_EQ(FormatISOTime(true, V), u"07:08:09.010-03:30");
}

TEST_F(DateTimeRecords, IsoReading) {
  // The digits after the dot are a number of milliseconds, not a decimal fraction: ".5" gives 5
  // ms. Unreadable seconds count as 0, a missing month or day as 1, and a missing time as
  // midnight.
  struct Case {
    UStringView Text;
    const char* Expected;
  } Cases[] = {
      // The zone is never applied: the clock time is taken as written.
      {u"2024-03-05T07:08:09.010+01:00", "2024-03-05T07:08:09.010Z"},
      {u"2024-03-05T07:08:09.010-05:00", "2024-03-05T07:08:09.010Z"},
      {u"2024-03-05T07:08:09.010Z", "2024-03-05T07:08:09.010Z"},
      // Without a zone the fraction runs to the end.
      {u"2024-03-05T07:08:09.010", "2024-03-05T07:08:09.010Z"},
      {u"2024-03-05T07:08:09.5Z", "2024-03-05T07:08:09.005Z"},
      {u"2024-03-05T07:08:09Z", "2024-03-05T07:08:09.000Z"},
      {u"2024-03-05T07:08:xxZ", "2024-03-05T07:08:00.000Z"},
      {u"2024-03-05T07:08", "2024-03-05T07:08:00.000Z"},
      {u"2024-03-05T24:00", "2024-03-06T00:00:00.000Z"},
      {u"2024-03-05", "2024-03-05T00:00:00.000Z"},
      {u"2024", "2024-01-01T00:00:00.000Z"},
      {u"1800-01-01T06:00:00.000Z", "1800-01-01T06:00:00.000Z"},
      {u"1899-12-30T12:00:00.000Z", "1899-12-30T12:00:00.000Z"},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(Iso(ParseISODateTime(C.Text)), C.Expected) << ToUtf8(C.Text);
  }
  // A date of zeros throughout stands for the empty value. A zero year with a real month and day
  // is an error, as checked further down.
  EXPECT_DOUBLE_EQ(ParseISODateTime(u"0000-00-00T00:00:00"), 0.0);
  EXPECT_DOUBLE_EQ(ParseISODateTime(u"1899-12-30T00:00:00.000Z"), 0.0);
  // The year is cut out as the first four characters, and the message quotes exactly that piece.
  EXPECT_EQ(MessageOf<EConvertError>([] { ParseISODateTime(u"20x4-01-01"); }),
            u"'20x4' ist kein g\u00FCltiger Integerwert.");
  EXPECT_THROW(ParseISODateTime(u"2024-13-01"), EConvertError);
  // 1234 is read as milliseconds and exceeds 999. In the next text the hour has one digit where
  // two are needed.
  EXPECT_THROW(ParseISODateTime(u"2024-03-05T07:08:09.1234Z"), EConvertError);
  EXPECT_THROW(ParseISODateTime(u"2024-03-05T0"), EConvertError);
  EXPECT_THROW(ParseISODateTime(u""), EConvertError);
  EXPECT_THROW(ParseISODateTime(u"0000-01-01"), EConvertError);

  EXPECT_DOUBLE_EQ(ParseISODate(u"2024-03-05"), DT(2024, 3, 5));
  // The date reader ignores what follows the day, but it needs all three fields, whereas
  // ParseISODateTime accepts a year alone.
  EXPECT_DOUBLE_EQ(ParseISODate(u"2024-03-05T07:08:09Z"), DT(2024, 3, 5));
  EXPECT_THROW(ParseISODate(u"2024-03"), EConvertError);
  EXPECT_THROW(ParseISODate(u"2024-02-30"), EConvertError);
  EXPECT_DOUBLE_EQ(ParseISOTime(u"07:08:09.010Z"), EncodeTime(7, 8, 9, 10));
  EXPECT_DOUBLE_EQ(ParseISOTime(u"07:08"), EncodeTime(7, 8, 0, 0));
  // Hours are expected in two characters, so the leading zero cannot be left out.
  EXPECT_THROW(ParseISOTime(u"7:08"), EConvertError);
  EXPECT_THROW(ParseISOTime(u"25:00"), EConvertError);

  // What the writer gives reads back.
  for (const TDateTime V : {DT(2024, 3, 5, 7, 8, 9, 10), -1.25, DT(1800, 1, 1, 6), DT(1, 1, 1, 1),
                            DT(9999, 12, 31, 23, 59, 59, 999), 0.5}) {
    EXPECT_DOUBLE_EQ(ParseISODateTime(FormatISODateTime(false, V)), V) << V;
    // The offset is written but ignored on reading, so this form gives back the same value too.
    // The list mixes values on both sides of day 0, including -1.25.
    EXPECT_DOUBLE_EQ(ParseISODateTime(FormatISODateTime(true, V)), V) << V;
  }
}

// --- Other readers
// ---------------------------------------------------------------------------------

TEST_F(DateTimeRecords, Rfc822) {
  // The time is first brought to UTC and then to Berlin: 07:08:09 -0930 is 16:38:09 UTC and
  // 17:38:09 local. July adds two hours instead of one. In "+0199" the minutes are out of range,
  // so the whole offset is dropped.
  struct Case {
    UStringView Text;
    const char* Local;
  } Cases[] = {
      {u"Tue, 05 Mar 2024 07:08:09 +0100", "2024-03-05T07:08:09.000Z"},
      {u"Tue, 05 Mar 2024 07:08:09 GMT", "2024-03-05T08:08:09.000Z"},
      {u"Tue, 05 mar 2024 07:08:09 gmt", "2024-03-05T08:08:09.000Z"},
      // The minutes of the offset count too.
      {u"Tue, 05 Mar 2024 07:08:09 +0130", "2024-03-05T06:38:09.000Z"},
      {u"Tue, 05 Mar 2024 07:08:09 -0500", "2024-03-05T13:08:09.000Z"},
      {u"Tue, 05 Mar 2024 07:08:09 -0930", "2024-03-05T17:38:09.000Z"},
      {u"05 Mar 2024 07:08:09 +0000", "2024-03-05T08:08:09.000Z"},
      {u"Mon, 01 Jul 2024 10:00:00 GMT", "2024-07-01T12:00:00.000Z"},
      {u"Tue, 05 Mar 2024 23:30:00 -0100", "2024-03-06T01:30:00.000Z"},
      // No zone, or one that is not a number: taken as UTC.
      {u"05 Mar 2024 07:08:09", "2024-03-05T08:08:09.000Z"},
      {u"05 Mar 2024 07:08:09 EST", "2024-03-05T08:08:09.000Z"},
      {u"05 Mar 2024 07:08:09 +0199", "2024-03-05T08:08:09.000Z"},
      // An unreadable time is midnight.
      {u"05 Mar 2024 xx GMT", "2024-03-05T01:00:00.000Z"},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(Iso(TTesselDateTime::FromRFC822(C.Text)), C.Local) << ToUtf8(C.Text);
  }
  // A text without the shape of a date gives the empty value. Once the parts can be told apart, a
  // wrong month name or day number throws.
  EXPECT_TRUE(TTesselDateTime::FromRFC822(u"abc").IsEmpty());
  EXPECT_TRUE(TTesselDateTime::FromRFC822(u"").IsEmpty());
  EXPECT_THROW(TTesselDateTime::FromRFC822(u"05 Foo 2024 07:08:09 GMT"), EConvertError);
  EXPECT_THROW(TTesselDateTime::FromRFC822(u"xx Mar 2024 07:08:09 GMT"), EConvertError);
  // The second space after the comma is not skipped and makes the text unreadable.
  EXPECT_THROW(TTesselDateTime::FromRFC822(u"Tue,  05 Mar 2024 07:08:09 GMT"), EConvertError);
  EXPECT_THROW(TTesselDateTime::FromRFC822(u"Tue, 05"), EConvertError);
}

TEST_F(DateTimeRecords, WmiFormat) {
  // Both the microseconds after the dot and the offset at the end are ignored.
  EXPECT_EQ(Iso(TTesselDateTime::FromWmiFormat(u"20240305070809.123456+060")),
            "2024-03-05T07:08:09.000Z");
  EXPECT_EQ(Iso(TTesselDateTime::FromWmiFormat(u"20240305070809.")), "2024-03-05T07:08:09.000Z");
  // The dot after the 14 digits is what marks the text as valid: without it the result is empty,
  // and with nothing after it the time is still read.
  EXPECT_TRUE(TTesselDateTime::FromWmiFormat(u"20240305070809").IsEmpty());
  EXPECT_TRUE(TTesselDateTime::FromWmiFormat(u"").IsEmpty());
  // The fields are cut out by position, so the month is the fifth and sixth character, here "x3".
  EXPECT_EQ(MessageOf<EConvertError>(
                [] { TTesselDateTime::FromWmiFormat(u"2024x305070809.000000+000"); }),
            u"'x3' ist kein g\u00FCltiger Integerwert.");
  EXPECT_THROW(TTesselDateTime::FromWmiFormat(u"20240230000000.000000+000"), EConvertError);
  EXPECT_THROW(TTesselDateTime::FromWmiFormat(u"20240301250000.000000+000"), EConvertError);
}

TEST_F(DateTimeRecords, FileTimes) {
  // File times count steps of 100 ns from 1601-01-01. An hour is 3600 * 10000000 = 36000000000 of
  // them.
  constexpr std::uint64_t Unix1970 = 116444736000000000ull;
  constexpr std::uint64_t HourTicks = 36000000000ull;
  EXPECT_DOUBLE_EQ(FileTimeToDateTime(TFileTime{Unix1970}, false), UnixDateDelta);
  EXPECT_EQ(Iso(FileTimeToDateTime(TFileTime{Unix1970}, true)), "1970-01-01T01:00:00.000Z");
  EXPECT_EQ(Iso(FileTimeToDateTime(TFileTime{0}, false)), "1601-01-01T00:00:00.000Z");
  // A count with the highest bit set gives 0.0 and no exception.
  EXPECT_DOUBLE_EQ(FileTimeToDateTime(TFileTime{1ull << 63}, false), 0.0);
  TFileTime Year10000;
  ASSERT_TRUE(SystemTimeToFileTime(TSystemTime{9999, 12, 0, 31, 23, 59, 59, 999}, Year10000));
  // 10000 steps are one millisecond, which moves the last valid moment to the start of the year
  // 10000. The weekday passed as 0 above does not stop the conversion.
  Year10000.Ticks += 10000;
  EXPECT_DOUBLE_EQ(FileTimeToDateTime(Year10000, false), 0.0);

  const TDateTime Winter = DT(2024, 3, 5, 7, 8, 9, 10);
  const TDateTime Summer = DT(2024, 7, 1, 12);
  EXPECT_EQ(DateTimeToFileTime(Winter, false).Ticks, 133540960890100000ull);
  // 07:08 in Berlin is 06:08 UTC, so the count is one hour smaller; in summer it is two.
  EXPECT_EQ(DateTimeToFileTime(Winter, true).Ticks, 133540960890100000ull - HourTicks);
  EXPECT_EQ(DateTimeToFileTime(Summer, true).Ticks,
            DateTimeToFileTime(Summer, false).Ticks - 2 * HourTicks);
  // The first date is 2 January 1601 because the local form subtracts the Berlin offset, and
  // midnight on 1 January would end up before the start of the count.
  for (const TDateTime V : {Winter, Summer, DT(1601, 1, 2), DT(9999, 12, 31, 12)}) {
    for (const bool Local : {false, true}) {
      EXPECT_DOUBLE_EQ(FileTimeToDateTime(DateTimeToFileTime(V, Local), Local), V) << V;
    }
  }
  // No file time before 1601.
  EXPECT_EQ(DateTimeToFileTime(DT(1600, 12, 31), false), TFileTime{});
  EXPECT_EQ(DateTimeToFileTime(1e10, false), TFileTime{});
  // A local time inside the daylight-saving gap stays as it is.
  EXPECT_EQ(DateTimeToFileTime(DT(2024, 3, 31, 2, 30), true),
            DateTimeToFileTime(DT(2024, 3, 31, 2, 30), false));
}

TEST_F(DateTimeRecords, CombineDateTime) {
  // The day comes from the first argument and the time from the second. The noon of the first and
  // the year 2020 of the second are dropped.
  EXPECT_EQ(Iso(CombineDateTime(DT(2024, 3, 5, 12), DT(2020, 1, 1, 8, 30))),
            "2024-03-05T08:30:00.000Z");
  EXPECT_EQ(Iso(CombineDateTime(DT(2024, 3, 5, 12), EncodeTime(23, 59, 59, 999))),
            "2024-03-05T23:59:59.999Z");
  EXPECT_EQ(Iso(CombineDateTime(DT(2024, 3, 5), 0)), "2024-03-05T00:00:00.000Z");
  // Days and times before 1899-12-30 keep their meaning.
  EXPECT_EQ(Iso(CombineDateTime(DT(1899, 12, 29, 12), EncodeTime(8, 30, 0, 0))),
            "1899-12-29T08:30:00.000Z");
  // The second argument is -1.25, whose time of day is 06:00. Its negative sign must not reach the
  // result.
  EXPECT_EQ(Iso(CombineDateTime(DT(2024, 3, 5), DT(1899, 12, 29, 6))), "2024-03-05T06:00:00.000Z");
}

} // namespace
} // namespace velora
