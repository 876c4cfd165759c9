/*
 * Checks date arithmetic, formatting, parsing, time zones and the conversions to Unix, system and
 * file time. Most tests run a table of cases and compare calendar parts, going through
 * EncodeDateTime and Decoded, while fixed day numbers anchor both directions. A value counts days
 * from 1899-12-30; below zero the whole part gives the date and the fraction still counts forward
 * within that day, so -1.25 is 1899-12-29 06:00 and many cases sit around that point. The fixture
 * selects the Berlin zone before each test and removes any installed clock or zone afterwards,
 * since both are shared by all tests.
 */
#include "foundation/TesselSysDates.h"
#include "support/TestSupport.h"

#include <cmath>
#include <cstdlib>
#include <ctime>

namespace velora {
namespace {

// A clock that stands still at a given UTC moment.
class TFixedClock final : public TTesselClock {
public:
  explicit TFixedClock(std::int64_t AUtcMilliseconds) : FValue(AUtcMilliseconds) {}
  std::int64_t UtcMilliseconds() const override { return FValue; }

private:
  std::int64_t FValue;
};

// A zone with one offset all year.
class TFixedZone final : public TLocalTimeZone {
public:
  // Seconds to add to UTC: 5 * 3600 + 30 * 60 = 19800 turns 22:30 into 04:00 of the next day.
  // Zones to the west are negative.
  explicit TFixedZone(std::int32_t AOffsetSeconds) : FOffset(AOffsetSeconds) {}
  TLocalZoneInfo ZoneAt(std::int64_t) const override { return {FOffset, false}; }

private:
  std::int32_t FOffset;
};

// Milliseconds since 1970 of a UTC moment.
std::int64_t UtcMs(int Y, int M, int D, int H = 0, int N = 0, int S = 0, int MS = 0) {
  // The day fraction is not exact in a double, so the product is rounded; cutting it off could
  // lose a millisecond. The plain subtraction holds from 1899-12-30 on, because earlier values
  // carry their fraction the other way.
  return static_cast<std::int64_t>(
      std::llround((EncodeDateTime(Y, M, D, H, N, S, MS) - UnixDateDelta) * MSecsPerDay));
}

// Uses int instead of the 16-bit parts of the decoder, so tables can be written with plain
// literals and all seven parts are compared at once.
struct TParts {
  int Y, M, D, H, N, S, MS;
  bool operator==(const TParts&) const = default;
};

TParts Decoded(TDateTime AValue) {
  std::uint16_t Y, M, D, H, N, S, MS;
  DecodeDateTime(AValue, Y, M, D, H, N, S, MS);
  return {Y, M, D, H, N, S, MS};
}

// Lets the test framework print readable parts when a comparison fails.
std::ostream& operator<<(std::ostream& AOut, const TParts& P) {
  return AOut << P.Y << '-' << P.M << '-' << P.D << ' ' << P.H << ':' << P.N << ':' << P.S << '.'
              << P.MS;
}

// E is named by the caller and F is deduced. An exception of another type passes through and fails
// the test; the fallback text shows up if nothing was thrown.
template <typename E, typename F> UString MessageOf(F AFunc) {
  try {
    AFunc();
  } catch (const E& Error) {
    return Error.Message();
  }
  return u"<no exception>";
}

class SysDates : public ::testing::Test {
protected:
  void SetUp() override {
    // The expected offsets, 60 minutes in winter and 120 in summer, depend on this zone. tzset
    // makes the C library read the changed variable.
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
  }
  void TearDown() override {
    // A null pointer brings back the real clock and the zone of the process, so no override
    // reaches the next test.
    SetClock(nullptr);
    SetLocalTimeZone(nullptr);
  }
};

TEST_F(SysDates, EncodeAndDecodeFollowThePlatformRules) {
  struct Case {
    TParts Parts;
    TDateTime Value;
  } Cases[] = {
      {{1899, 12, 30, 0, 0, 0, 0}, 0.0},
      {{1899, 12, 31, 0, 0, 0, 0}, 1.0},
      {{1900, 1, 1, 18, 0, 0, 0}, 2.75},
      {{1899, 12, 29, 0, 0, 0, 0}, -1.0},
      // Before 1899-12-30 the time of day counts away from zero.
      {{1899, 12, 29, 6, 0, 0, 0}, -1.25},
      {{1800, 1, 1, 12, 0, 0, 0}, -36522.5},
      {{1, 1, 1, 0, 0, 0, 0}, -693593.0},
      {{9999, 12, 31, 0, 0, 0, 0}, 2958465.0},
      {{2024, 2, 29, 0, 0, 0, 0}, 45351.0},
      {{2024, 3, 5, 12, 0, 0, 0}, 45356.5},
  };
  for (const auto& C : Cases) {
    const auto& P = C.Parts;
    // Each row is checked both ways, so an error made equally by encoder and decoder still shows
    // against the fixed number.
    EXPECT_DOUBLE_EQ(EncodeDateTime(P.Y, P.M, P.D, P.H, P.N, P.S, P.MS), C.Value) << P;
    EXPECT_EQ(Decoded(C.Value), P) << C.Value;
  }
  // A value between -1 and 0 is the same moment as its absolute value.
  EXPECT_EQ(Decoded(-0.25), (TParts{1899, 12, 30, 6, 0, 0, 0}));
  // Decoding rounds to the millisecond, the date included.
  EXPECT_EQ(Decoded(45356.0 + (MSecsPerDay - 0.4) / MSecsPerDay), (TParts{2024, 3, 6, 0, 0, 0, 0}));
  // All seven parts differ, so two swapped outputs would be noticed.
  EXPECT_EQ(Decoded(EncodeDateTime(2024, 3, 5, 7, 8, 9, 10)), (TParts{2024, 3, 5, 7, 8, 9, 10}));
  // Outside the range every part is 0.
  EXPECT_EQ(Decoded(-693594.0), (TParts{0, 0, 0, 0, 0, 0, 0}));
  // NaN yields zeros without an exception, just like the day before 0001-01-01 above.
  EXPECT_EQ(Decoded(NAN), (TParts{0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(SysDates, EncodeRejectsImpossibleValuesAnd24HoursIsTheNextDay) {
  TDateTime V = 0;
  EXPECT_FALSE(TryEncodeDate(2023, 2, 29, V));
  EXPECT_FALSE(TryEncodeDate(0, 1, 1, V));
  EXPECT_FALSE(TryEncodeDate(10000, 1, 1, V));
  EXPECT_FALSE(TryEncodeDate(2024, 13, 1, V));
  EXPECT_FALSE(TryEncodeDate(2024, 4, 31, V));
  EXPECT_FALSE(TryEncodeDate(2024, 4, -1, V));
  EXPECT_FALSE(TryEncodeTime(23, 60, 0, 0, V));
  // Hour 24 is accepted only when minute, second and millisecond are all 0.
  EXPECT_FALSE(TryEncodeTime(24, 0, 0, 1, V));
  EXPECT_FALSE(TryEncodeTime(0, 0, 0, 1000, V));
  EXPECT_FALSE(TryEncodeTime(-1, 0, 0, 0, V));
  EXPECT_DOUBLE_EQ(EncodeTime(24, 0, 0, 0), 1.0);
  EXPECT_EQ(Decoded(EncodeDateTime(2024, 3, 5, 24, 0, 0, 0)), (TParts{2024, 3, 6, 0, 0, 0, 0}));
  // Also before 1899-12-30, where adding the time would go the wrong way.
  EXPECT_DOUBLE_EQ(EncodeDateTime(1899, 12, 29, 24, 0, 0, 0), 0.0);
  // The date is -36522 and the result must be -36521. Treating 24:00 as a fraction that counts
  // away from zero would land on 1799-12-31.
  EXPECT_EQ(Decoded(EncodeDateTime(1800, 1, 1, 24, 0, 0, 0)), (TParts{1800, 1, 2, 0, 0, 0, 0}));
  // The next day would be in year 10000, outside the range.
  EXPECT_FALSE(TryEncodeDateTime(9999, 12, 31, 24, 0, 0, 0, V));

  EXPECT_EQ(MessageOf<EConvertError>([] { EncodeDate(2024, 2, 30); }),
            u"Ung\u00FCltiges Argument zum Codieren des Datums");
  EXPECT_EQ(MessageOf<EConvertError>([] { EncodeTime(12, 61, 0, 0); }),
            u"Ung\u00FCltiges Argument zum Codieren der Uhrzeit");
}

TEST_F(SysDates, CalendarHelpers) {
  EXPECT_TRUE(IsLeapYear(2024));
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_FALSE(IsLeapYear(2023));
  EXPECT_EQ(DaysInMonth(2024, 2), 29);
  EXPECT_EQ(DaysInMonth(2023, 2), 28);
  EXPECT_EQ(DaysInMonth(2023, 12), 31);
  // An impossible month gives 0 days and no exception.
  EXPECT_EQ(DaysInMonth(2023, 13), 0);
  // Days run from 1 for Sunday to 7 for Saturday, and day 0 was a Saturday.
  EXPECT_EQ(DayOfWeek(0), 7);                       // Saturday
  // The date part of -1.25 is -1, the Friday before. Rounding down would give -2 and the wrong
  // weekday.
  EXPECT_EQ(DayOfWeek(-1.25), 6);                   // Friday
  EXPECT_EQ(DayOfWeek(EncodeDate(2024, 3, 5)), 3);  // Tuesday
  EXPECT_EQ(DayOfWeek(EncodeDate(2024, 3, 10)), 1); // Sunday
  EXPECT_EQ(DayOfWeek(EncodeDate(1, 1, 1)), 2);     // Monday
}

TEST_F(SysDates, IncMonthClipsTheDayAndKeepsTheTime) {
  // A day missing in the target month becomes its last day: January 31 plus one month is February
  // 29 in 2024 and February 28 in 2023. Minus 13 months from January 2024 crosses two year ends to
  // December 2022. The last two rows cross day 0, where 06:00 is -1.25 on one side and 30.25 on
  // the other, so the time has to be carried separately from the date.
  struct Case {
    TParts From;
    int Months;
    TParts To;
  } Cases[] = {
      {{2024, 1, 31, 10, 30, 0, 0}, 1, {2024, 2, 29, 10, 30, 0, 0}},
      {{2023, 1, 31, 0, 0, 0, 0}, 1, {2023, 2, 28, 0, 0, 0, 0}},
      {{2024, 3, 31, 0, 0, 0, 0}, -1, {2024, 2, 29, 0, 0, 0, 0}},
      {{2024, 12, 15, 0, 0, 0, 0}, 1, {2025, 1, 15, 0, 0, 0, 0}},
      {{2024, 1, 15, 0, 0, 0, 0}, -13, {2022, 12, 15, 0, 0, 0, 0}},
      {{2024, 2, 29, 0, 0, 0, 0}, 12, {2025, 2, 28, 0, 0, 0, 0}},
      {{1899, 12, 29, 6, 0, 0, 0}, 1, {1900, 1, 29, 6, 0, 0, 0}},
      {{1900, 1, 29, 6, 0, 0, 0}, -1, {1899, 12, 29, 6, 0, 0, 0}},
  };
  for (const auto& C : Cases) {
    const auto& F = C.From;
    EXPECT_EQ(Decoded(IncMonth(EncodeDateTime(F.Y, F.M, F.D, F.H, F.N, F.S, F.MS), C.Months)), C.To)
        << F << " + " << C.Months;
  }
  EXPECT_THROW(IncMonth(EncodeDate(9999, 12, 1), 1), EConvertError);
  EXPECT_THROW(IncMonth(EncodeDate(1, 1, 1), -1), EConvertError);
  // The low 32 bits of this count are all zero. Cut to 32 bits it would become 0 months and
  // succeed without notice.
  EXPECT_THROW(IncMonth(0, 1LL << 40), EConvertError);
}

TEST_F(SysDates, MillisecondTimeLineCrossesThePlatformEpoch) {
  // 1899-12-30 00:00 minus 18 hours is 1899-12-29 06:00.
  EXPECT_DOUBLE_EQ(IncMilliSecond(0, -18 * 3600000LL), -1.25);
  // Moves along real time: 06:00 plus 18 hours is midnight, hence 0.0, where adding 0.75 directly
  // would give -0.5.
  EXPECT_DOUBLE_EQ(IncMilliSecond(-1.25, 18 * 3600000LL), 0.0);
  EXPECT_DOUBLE_EQ(IncMilliSecond(-1.25, -24 * 3600000LL), -2.25);
  // -1.25 lies 18 hours before day 0, not the 30 hours that a plain multiplication by the day
  // length would give.
  EXPECT_EQ(DateTimeToMSecs(-1.25), -18 * 3600000LL);
  EXPECT_THROW(IncMilliSecond(MaxDateTime, 1), EConvertError);
  // The offset is at the limit of its type, so the range check must hold without the sum wrapping
  // round.
  EXPECT_THROW(IncMilliSecond(0, std::numeric_limits<std::int64_t>::max()), EConvertError);
  EXPECT_THROW(DateTimeToMSecs(INFINITY), EConvertError);
}

TEST_F(SysDates, FormatDateTimePatterns) {
  const TFormatSettings& G = GermanFormatSettings();
  // Day, month, hour, minute, second and millisecond all differ, and all but the last have one
  // digit, so mixed-up fields and missing padding show.
  const TDateTime V = EncodeDateTime(2024, 3, 5, 7, 8, 9, 10); // a Tuesday
  // Pattern letters work in either case, and runs longer than a field's widest form fall back to
  // it, as hhh does to 07. Quoted text between hour and m keeps the meaning of minutes, but a
  // plain x or a date field ends it. An unclosed quote runs to the end, letters without meaning
  // such as Wk are copied, and the am/pm marker follows the case used in the pattern. An empty
  // pattern acts like c.
  struct Case {
    UStringView Pattern;
    UStringView Text;
  } Cases[] = {
      {u"d", u"5"},
      {u"dd", u"05"},
      {u"ddd", u"Di"},
      {u"dddd", u"Dienstag"},
      {u"ddddd", u"05.03.2024"},
      {u"dddddd", u"Dienstag, 5. M\u00E4rz 2024"},
      {u"m", u"3"},
      {u"mm", u"03"},
      {u"mmm", u"Mrz"},
      {u"mmmm", u"M\u00E4rz"},
      {u"y", u"24"},
      {u"yy", u"24"},
      {u"yyy", u"2024"},
      {u"yyyy", u"2024"},
      {u"h", u"7"},
      {u"hh", u"07"},
      {u"hhh", u"07"},
      {u"n", u"8"},
      {u"nn", u"08"},
      {u"s", u"9"},
      {u"ss", u"09"},
      {u"z", u"10"},
      {u"zzz", u"010"},
      {u"DD.MM.YYYY", u"05.03.2024"},
      // "m" right after an hour is minutes, wherever else it is the month.
      {u"hh:mm", u"07:08"},
      {u"h:m", u"7:8"},
      {u"hhmm", u"0708"},
      {u"hh 'Uhr' mm", u"07 Uhr 08"},
      {u"mm hh", u"03 07"},
      {u"hh:nn dd.mm", u"07:08 05.03"},
      {u"hh x mm", u"07 x 03"},
      {u"ddd dd.mm.yyyy", u"Di 05.03.2024"},
      {u"dd.mm. ddd hh:mm", u"05.03. Di 07:08"},
      {u"aaa aaaa", u"Di Dienstag"},
      {u"c", u"05.03.2024 07:08:09"},
      {u"", u"05.03.2024 07:08:09"},
      {u"t", u"07:08"},
      {u"tt", u"07:08:09"},
      {u"dd/mm/yy", u"05.03.24"},
      {u"'dd' dd", u"dd 05"},
      {u"\"h\"h", u"h7"},
      {u"'open", u"open"},
      {u"h am/pm", u"7 am"},
      {u"h A/P", u"7 A"},
      {u"Wk yyyy", u"Wk 2024"},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(FormatDateTime(C.Pattern, V, G), C.Text) << ToUtf8(C.Pattern);
  }
}

TEST_F(SysDates, FormatDateTimeClockAndSettings) {
  const TFormatSettings& G = GermanFormatSettings();
  // The marker comes after the hour and still turns 19 into 7, so the whole pattern has to be
  // examined before the hour is written.
  EXPECT_EQ(FormatDateTime(u"h:mm am/pm", EncodeDateTime(2024, 3, 5, 19, 8, 0, 0), G), u"7:08 pm");
  // On the 12-hour clock both 0:30 and 12:30 show 12; only the marker tells them apart.
  EXPECT_EQ(FormatDateTime(u"hh AM/PM", EncodeDateTime(2024, 3, 5, 0, 30, 0, 0), G), u"12 AM");
  EXPECT_EQ(FormatDateTime(u"hh a/p", EncodeDateTime(2024, 3, 5, 12, 30, 0, 0), G), u"12 p");
  // A quoted marker does not switch the clock.
  EXPECT_EQ(FormatDateTime(u"hh 'am/pm'", EncodeDateTime(2024, 3, 5, 19, 0, 0, 0), G), u"19 am/pm");
  // At midnight the general format leaves out the time.
  EXPECT_EQ(FormatDateTime(u"c", EncodeDate(2024, 3, 5), G), u"05.03.2024");
  EXPECT_EQ(FormatDateTime(u"dd.mm.yyyy hh:nn", -1.25, G), u"29.12.1899 06:00");

  // Works on a copy so the shared German settings stay as they are. In patterns / and : stand for
  // the separators set here, which is why 05-03-2024 and 19.08.09 come out.
  TFormatSettings S = G;
  S.DateSeparator = u'-';
  S.TimeSeparator = u'.';
  S.TimeAMString = u"vorm.";
  S.TimePMString = u"nachm.";
  S.ShortDateFormat = u"dd/mm/yyyy";
  S.LongTimeFormat = u"hh:nn:ss";
  EXPECT_EQ(FormatDateTime(u"c", EncodeDateTime(2024, 3, 5, 19, 8, 9, 0), S),
            u"05-03-2024 19.08.09");
  // ampm takes its text from the settings, unlike am/pm, which writes the letters of the pattern.
  EXPECT_EQ(FormatDateTime(u"h ampm", EncodeDateTime(2024, 3, 5, 19, 8, 9, 0), S), u"7 nachm.");
  EXPECT_EQ(FormatDateTime(u"h ampm", EncodeDateTime(2024, 3, 5, 9, 8, 9, 0), S), u"9 vorm.");

  // A format that names itself stops after two levels instead of recursing.
  S.ShortDateFormat = u"c";
  EXPECT_EQ(FormatDateTime(u"c", EncodeDate(2024, 3, 5), S), u"");
  S.ShortDateFormat = u"ddddd";
  EXPECT_EQ(FormatDateTime(u"ddddd", EncodeDate(2024, 3, 5), S), u"");

  // Formatting raises for values outside the range and for NaN, while decoding answers the same
  // values with zeros.
  EXPECT_THROW(FormatDateTime(u"c", 1e10, G), EConvertError);
  EXPECT_THROW(FormatDateTime(u"c", NAN, G), EConvertError);
}

TEST_F(SysDates, TextShortcuts) {
  const TFormatSettings& G = GermanFormatSettings();
  EXPECT_EQ(DateToStr(0, G), u"30.12.1899");
  EXPECT_EQ(DateToStr(EncodeDateTime(2024, 3, 5, 7, 8, 9, 0), G), u"05.03.2024");
  EXPECT_EQ(TimeToStr(EncodeDateTime(2024, 3, 5, 7, 8, 9, 0), G), u"07:08:09");
  // Day 0 is a real date here: 0.5 prints 30.12.1899 with noon.
  EXPECT_EQ(DateTimeToStr(0.5, G), u"30.12.1899 12:00:00");
  EXPECT_EQ(DateTimeToStr(EncodeDate(2024, 3, 5), G), u"05.03.2024");
}

TEST_F(SysDates, ParseGermanDatesWithTheCenturyWindow) {
  // Missing and two-digit years are completed from the current year, so the clock is fixed in
  // 2024; with the real one the expected years would drift.
  const TFixedClock Clock(UtcMs(2024, 6, 15, 12));
  SetClock(&Clock);
  const TFormatSettings& G = GermanFormatSettings();
  // With the year 2024 the window runs from 1974 to 2073: 74 becomes 1974 and 73 becomes 2073.
  // Blanks around numbers and one trailing separator after a full date are accepted, but 5.3.
  // without a year is not, and neither is a separator other than the one in the settings.
  struct Case {
    UStringView Text;
    bool Ok;
    TParts Parts;
  } Cases[] = {
      {u"05.03.2024", true, {2024, 3, 5, 0, 0, 0, 0}},
      {u" 5 . 3 . 2024 ", true, {2024, 3, 5, 0, 0, 0, 0}},
      {u"5.3.2024.", true, {2024, 3, 5, 0, 0, 0, 0}},
      {u"5.3", true, {2024, 3, 5, 0, 0, 0, 0}}, // the current year
      {u"05.03.24", true, {2024, 3, 5, 0, 0, 0, 0}},
      {u"05.03.80", true, {1980, 3, 5, 0, 0, 0, 0}},
      {u"05.03.74", true, {1974, 3, 5, 0, 0, 0, 0}},
      {u"05.03.73", true, {2073, 3, 5, 0, 0, 0, 0}},
      {u"01.01.0024", true, {24, 1, 1, 0, 0, 0, 0}}, // four digits are taken as written
      {u"29.12.1899", true, {1899, 12, 29, 0, 0, 0, 0}},
      {u"5.3.", false, {}},
      {u"31.02.2024", false, {}},
      {u"05.03.2024x", false, {}},
      {u"05.03.20245", false, {}},
      {u"05/03/2024", false, {}},
      {u"", false, {}},
      {u"abc", false, {}},
  };
  for (const auto& C : Cases) {
    // A value no case produces, so a failed parse that touched its output would be seen.
    TDateTime V = -99;
    EXPECT_EQ(TryStrToDate(C.Text, V, G), C.Ok) << ToUtf8(C.Text);
    if (C.Ok) {
      EXPECT_EQ(Decoded(V), C.Parts) << ToUtf8(C.Text);
    } else {
      EXPECT_EQ(V, -99.0) << ToUtf8(C.Text);
    }
  }
  EXPECT_EQ(MessageOf<EConvertError>([&] { StrToDate(u"abc", G); }),
            u"'abc' ist kein g\u00FCltiges Datum");

  // The order of the short date format decides.
  TFormatSettings US = G;
  US.ShortDateFormat = u"mm/dd/yyyy";
  // The separator has to change together with the format, since the parser accepts only the one in
  // the settings.
  US.DateSeparator = u'/';
  EXPECT_EQ(Decoded(StrToDate(u"03/05/2024", US)), (TParts{2024, 3, 5, 0, 0, 0, 0}));
  // The year is left out and comes from the clock, as in the German case.
  EXPECT_EQ(Decoded(StrToDate(u"03/05", US)), (TParts{2024, 3, 5, 0, 0, 0, 0}));
  TFormatSettings ISO = G;
  ISO.ShortDateFormat = u"yyyy-mm-dd";
  ISO.DateSeparator = u'-';
  EXPECT_EQ(Decoded(StrToDate(u"2024-03-05", ISO)), (TParts{2024, 3, 5, 0, 0, 0, 0}));
  // Without a window a two-digit year lies in the current century.
  TFormatSettings NoWindow = G;
  NoWindow.TwoDigitYearCenturyWindow = 0;
  // The same text gives 1980 with the window of the German settings.
  EXPECT_EQ(Decoded(StrToDate(u"05.03.80", NoWindow)), (TParts{2080, 3, 5, 0, 0, 0, 0}));
}

TEST_F(SysDates, ParseTimesAndDateTimes) {
  const TFixedClock Clock(UtcMs(2024, 6, 15, 12));
  SetClock(&Clock);
  const TFormatSettings& G = GermanFormatSettings();
  // A time without a date belongs to day 0, 1899-12-30, so 24:00 becomes 1899-12-31. A marker may
  // stand before or after the time. 12:00 AM is midnight, and 13 together with PM is refused.
  struct Case {
    UStringView Text;
    bool Ok;
    TParts Parts;
  } Times[] = {
      {u"07:08", true, {1899, 12, 30, 7, 8, 0, 0}},
      {u"7:08:09", true, {1899, 12, 30, 7, 8, 9, 0}},
      {u"07:08:09,010", true, {1899, 12, 30, 7, 8, 9, 10}},
      {u"7", true, {1899, 12, 30, 7, 0, 0, 0}},
      {u" 7 : 08 ", true, {1899, 12, 30, 7, 8, 0, 0}},
      {u"24:00", true, {1899, 12, 31, 0, 0, 0, 0}},
      {u"07:08 PM", true, {1899, 12, 30, 19, 8, 0, 0}},
      {u"pm 7:08", true, {1899, 12, 30, 19, 8, 0, 0}},
      {u"12:00 AM", true, {1899, 12, 30, 0, 0, 0, 0}},
      {u"13:00 PM", false, {}},
      {u"25:00", false, {}},
      {u"7:60", false, {}},
      {u"7:", false, {}},
      {u"7.08", false, {}},
      {u"", false, {}},
  };
  for (const auto& C : Times) {
    TDateTime V = -99;
    EXPECT_EQ(TryStrToTime(C.Text, V, G), C.Ok) << ToUtf8(C.Text);
    if (C.Ok) {
      EXPECT_EQ(Decoded(V), C.Parts) << ToUtf8(C.Text);
    }
  }
  // Either half may be missing. A valid date and a valid time can still fail together: 31.12.9999
  // 24:00 would lie in year 10000.
  Case DateTimes[] = {
      {u"05.03.2024 07:08:09", true, {2024, 3, 5, 7, 8, 9, 0}},
      {u"05.03.2024", true, {2024, 3, 5, 0, 0, 0, 0}},
      {u"07:08", true, {1899, 12, 30, 7, 8, 0, 0}},
      {u"05.03.2024 24:00", true, {2024, 3, 6, 0, 0, 0, 0}},
      {u"29.12.1899 06:00", true, {1899, 12, 29, 6, 0, 0, 0}},
      {u"05.03.2024 07:08 x", false, {}},
      {u"31.12.9999 24:00", false, {}},
      {u"05.03.2024 25:00", false, {}},
  };
  for (const auto& C : DateTimes) {
    TDateTime V = -99;
    EXPECT_EQ(TryStrToDateTime(C.Text, V, G), C.Ok) << ToUtf8(C.Text);
    if (C.Ok) {
      EXPECT_EQ(Decoded(V), C.Parts) << ToUtf8(C.Text);
    }
  }
  // For a date below zero the time is joined away from zero: -1 and 0.25 give -1.25, not -0.75.
  EXPECT_DOUBLE_EQ(StrToDateTime(u"29.12.1899 06:00", G), -1.25);
  EXPECT_EQ(MessageOf<EConvertError>([&] { StrToTime(u"x", G); }),
            u"'x' ist keine g\u00FCltige Zeit");
  EXPECT_EQ(MessageOf<EConvertError>([&] { StrToDateTime(u"x", G); }),
            u"'x' ist kein g\u00FCltiges Datum und Zeit");
  // Text forms read back.
  for (const TDateTime V : {EncodeDateTime(2024, 3, 5, 7, 8, 9, 0), EncodeDate(1850, 7, 1), 0.0}) {
    // Covers a value with time, a negative date and day 0. The last two are written without a time
    // and must still read back as midnight.
    EXPECT_DOUBLE_EQ(StrToDateTime(DateTimeToStr(V, G), G), V);
  }
}

TEST_F(SysDates, NowComesFromTheInstalledClockAndZone) {
  const TFixedClock Winter(UtcMs(2024, 3, 5, 6, 8, 9, 10));
  SetClock(&Winter);
  EXPECT_EQ(Decoded(UtcNow()), (TParts{2024, 3, 5, 6, 8, 9, 10}));
  EXPECT_EQ(Decoded(Now()), (TParts{2024, 3, 5, 7, 8, 9, 10}));
  EXPECT_EQ(Decoded(Date()), (TParts{2024, 3, 5, 0, 0, 0, 0}));
  // Date has no fraction left; Time below returns the fraction alone, which decodes on day 0.
  EXPECT_DOUBLE_EQ(Date(), EncodeDate(2024, 3, 5));
  EXPECT_EQ(Decoded(Time()), (TParts{1899, 12, 30, 7, 8, 9, 10}));
  EXPECT_EQ(CurrentYear(), 2024);

  // 22:30 UTC plus two hours of summer time is already July 2, so Date has to be taken from local
  // time, not from UTC.
  const TFixedClock Summer(UtcMs(2024, 7, 1, 22, 30));
  SetClock(&Summer);
  EXPECT_EQ(Decoded(Now()), (TParts{2024, 7, 2, 0, 30, 0, 0}));
  EXPECT_DOUBLE_EQ(Date(), EncodeDate(2024, 7, 2));

  const TFixedZone India(5 * 3600 + 30 * 60);
  // The installed zone replaces Berlin at once for the same clock: 22:30 plus 5:30 is 04:00.
  SetLocalTimeZone(&India);
  EXPECT_EQ(Decoded(Now()), (TParts{2024, 7, 2, 4, 0, 0, 0}));
  SetLocalTimeZone(nullptr);
  EXPECT_EQ(Decoded(Now()), (TParts{2024, 7, 2, 0, 30, 0, 0}));

  // Without an installed clock the real one answers.
  SetClock(nullptr);
  const auto Before = static_cast<double>(std::time(nullptr)) / SecsPerDay + UnixDateDelta;
  // The C library gives whole seconds and was read a little earlier, so five seconds of
  // difference, expressed in days, are allowed.
  EXPECT_NEAR(UtcNow(), Before, 5.0 / SecsPerDay);
}

TEST_F(SysDates, LocalTimeConversions) {
  EXPECT_EQ(Decoded(UtcToLocal(EncodeDateTime(2024, 3, 5, 6, 0, 0, 0))),
            (TParts{2024, 3, 5, 7, 0, 0, 0}));
  EXPECT_EQ(Decoded(UtcToLocal(EncodeDateTime(2024, 7, 1, 6, 0, 0, 0))),
            (TParts{2024, 7, 1, 8, 0, 0, 0}));
  TDateTime Utc = 0;
  ASSERT_TRUE(TryLocalToUtc(EncodeDateTime(2024, 7, 1, 8, 0, 0, 0), Utc));
  EXPECT_EQ(Decoded(Utc), (TParts{2024, 7, 1, 6, 0, 0, 0}));
  // 02:30 on the last Sunday of March does not exist.
  EXPECT_FALSE(TryLocalToUtc(EncodeDateTime(2024, 3, 31, 2, 30, 0, 0), Utc));
  // 02:30 on the last Sunday of October happens twice: standard time is taken.
  ASSERT_TRUE(TryLocalToUtc(EncodeDateTime(2024, 10, 27, 2, 30, 0, 0), Utc));
  // Standard time is one hour ahead, so 02:30 becomes 01:30 UTC. The first, summer occurrence
  // would have been 00:30.
  EXPECT_EQ(Decoded(Utc), (TParts{2024, 10, 27, 1, 30, 0, 0}));

  EXPECT_EQ(LocalUtcOffsetMinutes(EncodeDateTime(2024, 3, 5, 7, 0, 0, 0)), 60);
  EXPECT_EQ(LocalUtcOffsetMinutes(EncodeDateTime(2024, 7, 1, 7, 0, 0, 0)), 120);
  EXPECT_EQ(LocalUtcOffsetMinutes(EncodeDateTime(2024, 10, 27, 2, 30, 0, 0)), 60);
  // A bare time is a moment on day 0 in 1899 and gets that day's offset, not today's.
  EXPECT_EQ(LocalUtcOffsetMinutes(EncodeTime(7, 0, 0, 0)), 60);
  EXPECT_EQ(MessageOf<ELocalTimeInvalid>(
                [] { LocalUtcOffsetMinutes(EncodeDateTime(2024, 3, 31, 2, 30, 0, 0)); }),
            u"Die lokale Zeit \"31.03.2024 02:30:00\" ist ung\u00FCltig (sie liegt in der beim "
            u"Wechsel zur Sommerzeit ausgelassenen Zeitspanne).");

  const TFixedZone West(-(3 * 3600 + 30 * 60));
  SetLocalTimeZone(&West);
  // -(3 * 3600 + 30 * 60) is -12600 seconds, or -210 minutes. In the next check 02:00 UTC
  // therefore falls on the previous day.
  EXPECT_EQ(LocalUtcOffsetMinutes(EncodeDate(2024, 3, 5)), -210);
  EXPECT_EQ(Decoded(UtcToLocal(EncodeDateTime(2024, 3, 5, 2, 0, 0, 0))),
            (TParts{2024, 3, 4, 22, 30, 0, 0}));
}

TEST_F(SysDates, UnixTime) {
  EXPECT_EQ(DateTimeToUnix(EncodeDate(1970, 1, 1)), 0);
  EXPECT_EQ(DateTimeToUnix(EncodeDateTime(2024, 3, 5, 7, 8, 9, 0)), 1709622489);
  // One second before 1970 is -1; the count goes on below zero.
  EXPECT_EQ(DateTimeToUnix(EncodeDateTime(1969, 12, 31, 23, 59, 59, 0)), -1);
  // Day 0 is 25569 days before 1970, or -2209161600 seconds. Another 18 hours, 64800 seconds, give
  // -2209226400.
  EXPECT_EQ(DateTimeToUnix(-1.25), -2209226400LL);
  // The last entry is 9999-12-31 23:59:59, the highest second that converts. One more is refused
  // below.
  for (const std::int64_t S : {0LL, 1709622489LL, -1LL, -2209226400LL, 253402300799LL}) {
    EXPECT_EQ(DateTimeToUnix(UnixToDateTime(S)), S);
  }
  EXPECT_DOUBLE_EQ(UnixToDateTime(-2209226400LL), -1.25);
  EXPECT_THROW(UnixToDateTime(253402300800LL), EConvertError);
  // Scaling this number before checking its range would overflow.
  EXPECT_THROW(UnixToDateTime(std::numeric_limits<std::int64_t>::min()), EConvertError);
}

TEST_F(SysDates, SystemTimeAndFileTime) {
  const TSystemTime S = DateTimeToSystemTime(EncodeDateTime(2024, 3, 5, 7, 8, 9, 10));
  // The third field is the weekday, counted from 0 for Sunday, so Tuesday is 2 here but 3 in
  // DayOfWeek. The day of the month comes after it.
  EXPECT_EQ(S, (TSystemTime{2024, 3, 2, 5, 7, 8, 9, 10}));
  EXPECT_DOUBLE_EQ(SystemTimeToDateTime(S), EncodeDateTime(2024, 3, 5, 7, 8, 9, 10));
  EXPECT_EQ(DateTimeToSystemTime(-1.25), (TSystemTime{1899, 12, 5, 29, 6, 0, 0, 0}));
  // A value out of range gives an empty structure, while the opposite direction raises for
  // impossible parts.
  EXPECT_EQ(DateTimeToSystemTime(1e10), TSystemTime{});
  EXPECT_THROW(SystemTimeToDateTime(TSystemTime{2024, 2, 0, 30, 0, 0, 0, 0}), EConvertError);
  EXPECT_THROW(SystemTimeToDateTime(TSystemTime{2024, 2, 0, 1, 0, 60, 0, 0}), EConvertError);

  struct Case {
    TSystemTime Time;
    // Counts steps of 100 nanoseconds from the start of 1601, so the 10 milliseconds in the last
    // row add 100000.
    std::uint64_t Ticks;
  } Cases[] = {
      {{1601, 1, 1, 1, 0, 0, 0, 0}, 0},
      {{1970, 1, 4, 1, 0, 0, 0, 0}, 116444736000000000ull},
      {{2024, 3, 2, 5, 7, 8, 9, 10}, 133540960890100000ull},
  };
  for (const auto& C : Cases) {
    TFileTime F;
    ASSERT_TRUE(SystemTimeToFileTime(C.Time, F));
    EXPECT_EQ(F.Ticks, C.Ticks);
    TSystemTime Back;
    ASSERT_TRUE(FileTimeToSystemTime(F, Back));
    // The comparison includes the weekday, which has to be worked out again from the ticks.
    EXPECT_EQ(Back, C.Time);
  }
  TFileTime F;
  TSystemTime T;
  EXPECT_FALSE(SystemTimeToFileTime(TSystemTime{1600, 12, 0, 31, 0, 0, 0, 0}, F));
  EXPECT_FALSE(SystemTimeToFileTime(TSystemTime{2024, 2, 0, 30, 0, 0, 0, 0}, F));
  // Hour 24 is not accepted here, although EncodeTime takes it.
  EXPECT_FALSE(SystemTimeToFileTime(TSystemTime{2024, 2, 0, 1, 24, 0, 0, 0}, F));
  EXPECT_FALSE(FileTimeToSystemTime(TFileTime{1ull << 63}, T));
  // The largest count accepted; one more is refused above. It reaches year 30828, far beyond the
  // 9999 at which date values end.
  ASSERT_TRUE(FileTimeToSystemTime(TFileTime{(1ull << 63) - 1}, T));
  EXPECT_EQ(T.wYear, 30828);

  // Local file times by the offset at that moment.
  TFileTime Local;
  ASSERT_TRUE(FileTimeToLocalFileTime(TFileTime{133540960890100000ull}, Local));
  // Winter offset of one hour: 3600 seconds of 10000000 ticks each.
  EXPECT_EQ(Local.Ticks, 133540960890100000ull + 36000000000ull);
  TFileTime Back;
  ASSERT_TRUE(LocalFileTimeToFileTime(Local, Back));
  EXPECT_EQ(Back.Ticks, 133540960890100000ull);
  TFileTime GapLocal;
  ASSERT_TRUE(SystemTimeToFileTime(TSystemTime{2024, 3, 0, 31, 2, 30, 0, 0}, GapLocal));
  // 02:30 on this day falls into the hour skipped in spring, so no UTC moment matches it and the
  // conversion reports failure.
  EXPECT_FALSE(LocalFileTimeToFileTime(GapLocal, Back));
  EXPECT_FALSE(LocalFileTimeToFileTime(TFileTime{1000}, Back)); // before 1601 in UTC
}

} // namespace
} // namespace velora
