/*
 * Implements time spans, dates and date-times as thin value types, together with their text, ISO
 * 8601, RFC 822, WMI, Unix and file-time conversions. A span is an unsigned count of milliseconds;
 * a date or date-time is a TDateTime, days as a double with the time of day in the fraction. The
 * constructors taking a TDateTime turn negative and non-finite values into 0, while factories that
 * use TRawTag skip that step and can hold earlier dates. Calendar moves run through Arithmetic or
 * MoveBy, so a conversion error inside them surfaces as ETesselDateTimeError. The ISO parsers and
 * FromWmiFormat are not wrapped that way and let the conversion's own exception through.
 */
#include "foundation/TesselDateTime.h"

#include <cmath>
#include <limits>

namespace velora {
namespace {

// Both raise helpers are noreturn, so a caller can end a branch with one and needs no return value
// after it.
[[noreturn]] void RaiseOutOfRange() {
  throw ETesselDateTimeError(SArgumentOutOfRange);
}
[[noreturn]] void RaiseInvalidTimeSpan() {
  throw ETesselDateTimeError(SInvalidTimeSpan);
}

// A date-time value made into a date: truncated, negative (and not a number) gives 0.
TDateTime DateFromValue(TDateTime AValue) {
  // Written as a negated comparison because every comparison with a NaN is false; AValue < 0 would
  // let a NaN through to trunc.
  if (!(AValue >= 0) || std::isinf(AValue)) {
    return 0;
  }
  return std::trunc(AValue);
}

// Same rule as DateFromValue, but the fraction stays because it carries the time of day.
TDateTime DateTimeFromValue(TDateTime AValue) {
  if (!(AValue >= 0) || std::isinf(AValue)) {
    return 0;
  }
  return AValue;
}

// Calendar arithmetic whose conversion errors become "Argument is out of range.".
template <typename TFunc> TDateTime Arithmetic(TFunc AFunc) {
  // Only EConvertError is translated; any other exception from the callback passes unchanged.
  try {
    return AFunc();
  } catch (const EConvertError&) {
    RaiseOutOfRange();
  }
}

// Takes the shift as a signed 64-bit count, so callers must widen their 32-bit counts before
// multiplying by a unit.
TDateTime MoveBy(TDateTime AValue, std::int64_t AMilliSeconds) {
  return Arithmetic([&] { return IncMilliSecond(AValue, AMilliSeconds); });
}

// Spans are unsigned but MoveBy takes a signed count. Limiting the result to the largest signed
// value also means that the subtraction operators can negate it without overflow.
std::int64_t SpanMilliSeconds(TTesselTimeSpan ASpan) {
  if (ASpan.Value() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    RaiseOutOfRange();
  }
  return static_cast<std::int64_t>(ASpan.Value());
}

// Gives the difference operators whole milliseconds to subtract, so no rounding error of the
// doubles ends up in the span.
std::int64_t MSecsOf(TDateTime AValue) {
  std::int64_t M = 0;
  if (!TryDateTimeToMSecs(AValue, M)) {
    RaiseOutOfRange();
  }
  return M;
}

// --- Duration texts -----------------------------------------------------------------------

constexpr std::uint64_t MSecsPerHour = 3600000;
constexpr std::uint64_t MSecsPerMinute = 60000;
constexpr std::uint64_t MSecsPerSecond = 1000;

// One-pass reader for duration texts. It accepts either a number with a unit word, or
// [days.]hours[:minutes[:seconds[:milliseconds]]]. FPos only moves forward and never passes the
// end of FText. FText is a view, so the text behind it must outlive the parser.
class TTimeSpanParser {
public:
  explicit TTimeSpanParser(UStringView AText) : FText(AText) {}

  bool Parse(std::uint64_t& AResult) {
    std::uint64_t First = 0;
    // Both forms start with a number, and what it counts is known only after looking at what
    // follows: a unit, days before a dot, or hours. A lone "5" is therefore five hours, 18000000
    // ms.
    if (!Number(First)) {
      return false;
    }
    SkipBlanks();
    // A unit word ends the text: the number belongs to that unit alone. The
    // seconds' plural is found through its singular.
    struct TUnit {
      const TResString* Word;
      std::uint64_t Factor;
    };
    static constexpr TUnit Units[] = {
        {&STimeSpanDays, MSecsPerDay},       {&STimeSpanDay, MSecsPerDay},
        {&STimeSpanHours, MSecsPerHour},     {&STimeSpanHour, MSecsPerHour},
        {&STimeSpanMinutes, MSecsPerMinute}, {&STimeSpanMinute, MSecsPerMinute},
        {&STimeSpanSecond, MSecsPerSecond},  {&STimeSpanMilliseconds, 1},
        {&STimeSpanMillisecond, 1},
    };
    for (const TUnit& Unit : Units) {
      const UString Word = LoadResString(*Unit.Word);
      // A prefix match is enough, which is how the singular also covers a longer plural. The
      // subtraction cannot wrap because FPos is at most the text's size. "90" followed by the
      // seconds word gives 90 * 1000 = 90000.
      if (!Word.empty() && FText.size() - FPos >= Word.size() &&
          SameText(FText.substr(FPos, Word.size()), Word)) {
        return Multiply(First, Unit.Factor, AResult);
      }
    }
    std::uint64_t Days = 0;
    std::uint64_t Hours = First;
    // A dot makes the first number the days and demands an hour count after it: "1.02:03:04" gives
    // Days 1, Hours 2 and the fields 3, 4 and 0.
    if (FPos < FText.size() && FText[FPos] == u'.') {
      ++FPos;
      Days = First;
      if (!Number(Hours)) {
        return false;
      }
    }
    // Fields that are absent keep their zero. The loop stops at the first missing colon, but a
    // colon without a number behind it fails the whole text.
    std::uint64_t Fields[3] = {0, 0, 0}; // minutes, seconds, milliseconds
    for (std::uint64_t& Field : Fields) {
      SkipBlanks();
      if (FPos >= FText.size() || FText[FPos] != u':') {
        break;
      }
      ++FPos;
      if (!Number(Field)) {
        return false;
      }
    }
    // Whatever follows is not looked at.
    std::uint64_t Sum = 0;
    // The fields have no upper limit, so "0:90" is ninety minutes. Each product and each partial
    // sum is checked, and AResult is written only after all of them fit.
    if (!Accumulate(Sum, Days, MSecsPerDay) || !Accumulate(Sum, Hours, MSecsPerHour) ||
        !Accumulate(Sum, Fields[0], MSecsPerMinute) ||
        !Accumulate(Sum, Fields[1], MSecsPerSecond) || !Accumulate(Sum, Fields[2], 1)) {
      return false;
    }
    AResult = Sum;
    return true;
  }

private:
  void SkipBlanks() {
    while (FPos < FText.size() && FText[FPos] == u' ') {
      ++FPos;
    }
  }

  // All digits are read, so that every count the text forms write reads back; a
  // count beyond 64 bits fails.
  bool Number(std::uint64_t& AValue) {
    SkipBlanks();
    const std::size_t Start = FPos;
    std::uint64_t Value = 0;
    while (FPos < FText.size() && FText[FPos] >= u'0' && FText[FPos] <= u'9') {
      // Checks both the multiplication and the addition, because a value that survives the factor
      // of ten can still overflow with its last digit.
      if (__builtin_mul_overflow(Value, 10u, &Value) ||
          __builtin_add_overflow(Value, static_cast<unsigned>(FText[FPos] - u'0'), &Value)) {
        return false;
      }
      ++FPos;
    }
    AValue = Value;
    // At least one digit is required, so an empty field is an error and not a zero.
    return FPos > Start;
  }

  static bool Multiply(std::uint64_t A, std::uint64_t B, std::uint64_t& AResult) {
    return !__builtin_mul_overflow(A, B, &AResult);
  }

  // The addition is attempted only when the product fitted.
  static bool Accumulate(std::uint64_t& ASum, std::uint64_t ACount, std::uint64_t AFactor) {
    std::uint64_t Part = 0;
    return Multiply(ACount, AFactor, Part) && !__builtin_add_overflow(ASum, Part, &ASum);
  }

  UStringView FText;
  std::size_t FPos = 0;
};

// --- ISO texts -------------------------------------------------------------------------------

UString OffsetText(TDateTime AValue) {
  const int M = LocalUtcOffsetMinutes(AValue);
  // The sign is written separately from the amount. For -30 minutes the quotient -30 / 60 is 0 and
  // would lose the sign; this way the text is "-00:30".
  const int Amount = M < 0 ? -M : M;
  return Format(u"%s%.2d:%.2d", {M < 0 ? u"-" : u"+", Amount / 60, Amount % 60});
}

// AIndex counts from 1, as Copy does, unlike the zero-based indexes used directly on views. A
// field that is no number raises.
int StrictField(UStringView AText, std::ptrdiff_t AIndex, std::ptrdiff_t ACount) {
  return StrToInt(Copy(AText, AIndex, ACount));
}

// For optional fields: one that is missing or unreadable counts as 0.
int LenientField(UStringView AText, std::ptrdiff_t AIndex, std::ptrdiff_t ACount) {
  return StrToIntDef(Copy(AText, AIndex, ACount), 0);
}

// Hours and minutes of a numeric zone "+hhmm" / "-hhmm" at the end of the text, as
// the minutes to add to reach UTC; false when the end is not such a zone.
bool ZoneCorrection(UStringView AZone, int& AMinutes) {
  if (AZone.size() < 4) {
    return false;
  }
  const UStringView Digits = AZone.substr(AZone.size() - 4);
  for (const char16_t C : Digits) {
    if (C < u'0' || C > u'9') {
      return false;
    }
  }
  // The four digits are read as one decimal number and split again below: "0130" gives 130, then
  // 130 / 100 * 60 + 130 % 100 = 90 minutes.
  const int HHMM = (Digits[0] - u'0') * 1000 + (Digits[1] - u'0') * 100 + (Digits[2] - u'0') * 10 +
                   (Digits[3] - u'0');
  // Rejects a minute part of 60 or more, such as "0175".
  if (HHMM % 100 > 59) {
    return false;
  }
  const int Offset = HHMM / 100 * 60 + HHMM % 100;
  // East of Greenwich the clock is ahead of UTC, so the offset has to be taken off: "+0130" yields
  // -90, "-0500" yields 300.
  const bool East = AZone.size() >= 5 && AZone[AZone.size() - 5] == u'+';
  AMinutes = East ? -Offset : Offset;
  return true;
}

} // namespace

// --- TTesselTimeSpan -------------------------------------------------------------------------

TTesselTimeSpan TTesselTimeSpan::Create(std::uint64_t AValue) {
  return TTesselTimeSpan(AValue);
}

// The shorter overloads fill the larger units with zeros and end in the five-argument one. The
// last argument is always milliseconds, so Create(1, 30, 0) is one minute and thirty seconds,
// 90000 ms.
TTesselTimeSpan TTesselTimeSpan::Create(std::uint64_t ASeconds, std::uint64_t AMilliseconds) {
  return Create(0, 0, 0, ASeconds, AMilliseconds);
}

TTesselTimeSpan TTesselTimeSpan::Create(std::uint64_t AMinutes, std::uint64_t ASeconds,
                                        std::uint64_t AMilliseconds) {
  return Create(0, 0, AMinutes, ASeconds, AMilliseconds);
}

TTesselTimeSpan TTesselTimeSpan::Create(std::uint64_t AHours, std::uint64_t AMinutes,
                                        std::uint64_t ASeconds, std::uint64_t AMilliseconds) {
  return Create(0, AHours, AMinutes, ASeconds, AMilliseconds);
}

TTesselTimeSpan TTesselTimeSpan::Create(std::uint64_t ADays, std::uint64_t AHours,
                                        std::uint64_t AMinutes, std::uint64_t ASeconds,
                                        std::uint64_t AMilliseconds) {
  return TTesselTimeSpan(ADays * MSecsPerDay + AHours * MSecsPerHour + AMinutes * MSecsPerMinute +
                         ASeconds * MSecsPerSecond + AMilliseconds);
}

namespace {

// Shared by the Add methods of the span. A negative count subtracts, and since a span cannot be
// below zero, taking away more than AValue raises.
TTesselTimeSpan AddUnits(std::uint64_t AValue, std::int32_t ACount, std::int64_t AUnit) {
  // The count is widened before the multiplication: 100 days are 8640000000 ms, which no 32-bit
  // integer holds. The product of any 32-bit count with the units used here fits into 64 bits.
  const std::int64_t Delta = static_cast<std::int64_t>(ACount) * AUnit;
  if (Delta < 0) {
    const auto Amount = static_cast<std::uint64_t>(-Delta);
    if (Amount > AValue) {
      RaiseInvalidTimeSpan();
    }
    return TTesselTimeSpan(AValue - Amount);
  }
  return TTesselTimeSpan(AValue + static_cast<std::uint64_t>(Delta));
}

} // namespace

TTesselTimeSpan TTesselTimeSpan::AddDays(std::int32_t AValue) const {
  return AddUnits(FValue, AValue, MSecsPerDay);
}
TTesselTimeSpan TTesselTimeSpan::AddHours(std::int32_t AValue) const {
  return AddUnits(FValue, AValue, 3600000);
}
TTesselTimeSpan TTesselTimeSpan::AddMinutes(std::int32_t AValue) const {
  return AddUnits(FValue, AValue, 60000);
}
TTesselTimeSpan TTesselTimeSpan::AddSeconds(std::int32_t AValue) const {
  return AddUnits(FValue, AValue, 1000);
}
TTesselTimeSpan TTesselTimeSpan::AddMilliseconds(std::int32_t AValue) const {
  return AddUnits(FValue, AValue, 1);
}

// Spans are unsigned, so a larger second operand has to be refused before the subtraction, which
// would otherwise wrap to a huge value.
TTesselTimeSpan operator-(TTesselTimeSpan ATimeSpan1, TTesselTimeSpan ATimeSpan2) {
  if (ATimeSpan1.FValue < ATimeSpan2.FValue) {
    RaiseInvalidTimeSpan();
  }
  return TTesselTimeSpan(ATimeSpan1.FValue - ATimeSpan2.FValue);
}

UString TTesselTimeSpan::ToString(TTesselTimeSpanFormat AFormat) const {
  switch (AFormat) {
  case TTesselTimeSpanFormat::tsfInterval: {
    // Zero is divisible by every unit and would come out as zero days; it gives the empty text
    // instead.
    if (FValue == 0) {
      return UString();
    }
    struct TUnit {
      std::uint64_t Factor;
      const TResString* Singular;
      const TResString* Plural;
    };
    static constexpr TUnit Units[] = {
        {MSecsPerDay, &STimeSpanDay, &STimeSpanDays},
        {MSecsPerHour, &STimeSpanHour, &STimeSpanHours},
        {MSecsPerMinute, &STimeSpanMinute, &STimeSpanMinutes},
        {MSecsPerSecond, &STimeSpanSecond, &STimeSpanSeconds},
        {1, &STimeSpanMillisecond, &STimeSpanMilliseconds},
    };
    for (const TUnit& Unit : Units) {
      // Picks the largest unit that divides the value without a remainder, so the text stays
      // exact: 5400000 ms is no whole number of hours and becomes 90 minutes, while 7200000 ms
      // becomes 2 hours. The order of the table, largest first, matters.
      if (FValue % Unit.Factor == 0) {
        const std::uint64_t Count = FValue / Unit.Factor;
        return Format(u"%d %s", {Count, LoadResString(Count == 1 ? *Unit.Singular : *Unit.Plural)});
      }
    }
    // Not reached in practice, as the last unit has the factor 1 and divides every value.
    return UString();
  }
  case TTesselTimeSpanFormat::tsfMinSec:
    // Days appear only when there are any, before a dot, which is the form TTimeSpanParser reads
    // back. Milliseconds are dropped in this format.
    if (Days() > 0) {
      return Format(u"%d.%.2d:%.2d:%.2d", {Days(), Hours(), Minutes(), Seconds()});
    }
    return Format(u"%.2d:%.2d:%.2d", {Hours(), Minutes(), Seconds()});
  case TTesselTimeSpanFormat::tsfMinSecMSec:
    if (Days() > 0) {
      // The precision of 2 is a minimum width, so 5 ms is written "05" and 250 ms "250". The
      // parser reads this field as a plain count, so both come back as they were.
      return Format(u"%d.%.2d:%.2d:%.2d:%.2d",
                    {Days(), Hours(), Minutes(), Seconds(), Milliseconds()});
    }
    return Format(u"%.2d:%.2d:%.2d:%.2d", {Hours(), Minutes(), Seconds(), Milliseconds()});
  }
  return UString();
}

TTesselTimeSpan TTesselTimeSpan::FromString(UStringView AValue) {
  // The trimmed text needs a name of its own because the parser keeps only a view of it.
  const UString Text = Trim(AValue);
  std::uint64_t Result = 0;
  if (!TTimeSpanParser(Text).Parse(Result)) {
    RaiseInvalidTimeSpan();
  }
  return TTesselTimeSpan(Result);
}

// Same parsing as above, but a text that cannot be read gives DefaultTimeSpan and raises nothing.
TTesselTimeSpan TTesselTimeSpan::FromString(UStringView AValue, TTesselTimeSpan DefaultTimeSpan) {
  const UString Text = Trim(AValue);
  std::uint64_t Result = 0;
  if (!TTimeSpanParser(Text).Parse(Result)) {
    return DefaultTimeSpan;
  }
  return TTesselTimeSpan(Result);
}

// --- TTesselDate -------------------------------------------------------------------------------

TTesselDate::TTesselDate(TDateTime AValue) : FValue(DateFromValue(AValue)) {}

TTesselDate TTesselDate::Create(std::uint16_t AYear, std::uint16_t AMonth, std::uint16_t ADay) {
  TDateTime Value = 0;
  if (!TryEncodeDate(AYear, AMonth, ADay, Value)) {
    RaiseOutOfRange();
  }
  // Uses TRawTag so that a valid date before 1899-12-30, which is negative as a TDateTime, is not
  // turned into 0.
  return TTesselDate(TRawTag{}, Value);
}

TTesselDate TTesselDate::Create(TDateTime AValue) {
  return TTesselDate(AValue);
}

TTesselDate TTesselDate::Create(UStringView ADate) {
  return Create(ADate, DefaultFormatSettings());
}

TTesselDate TTesselDate::Create(UStringView ADate, const TFormatSettings& AFormatSettings) {
  TDateTime Value = 0;
  if (!TryStrToDate(ADate, Value, AFormatSettings)) {
    RaiseOutOfRange();
  }
  return TTesselDate(TRawTag{}, Value);
}

TTesselDate TTesselDate::AddDays(std::int32_t AValue) const {
  return TTesselDate(MoveBy(FValue, static_cast<std::int64_t>(AValue) * MSecsPerDay));
}

TTesselDate TTesselDate::AddWeeks(std::int32_t AValue) const {
  // The cast comes first so that both multiplications are done in 64 bits.
  return TTesselDate(MoveBy(FValue, static_cast<std::int64_t>(AValue) * 7 * MSecsPerDay));
}

TTesselDate TTesselDate::AddMonths(std::int32_t AValue) const {
  return TTesselDate(Arithmetic([&] { return IncMonth(FValue, AValue); }));
}

TTesselDate TTesselDate::AddYears(std::int32_t AValue) const {
  // Years are moved as twelve months each, widened first because a large 32-bit year count times
  // 12 would overflow.
  return TTesselDate(
      Arithmetic([&] { return IncMonth(FValue, static_cast<std::int64_t>(AValue) * 12); }));
}

TTesselDate TTesselDate::Today() {
  return TTesselDate(Date());
}

UString TTesselDate::ToISO8601() const {
  return FormatISODate(FValue);
}
UString TTesselDate::ToString() const {
  return DateToStr(FValue);
}
UString TTesselDate::ToString(const TFormatSettings& AFormatSettings) const {
  return DateToStr(FValue, AFormatSettings);
}
UString TTesselDate::ToString(UStringView AFormat) const {
  return FormatDateTime(AFormat, FValue);
}
UString TTesselDate::ToString(UStringView AFormat, const TFormatSettings& AFormatSettings) const {
  return FormatDateTime(AFormat, FValue, AFormatSettings);
}

TSystemTime TTesselDate::ToWindowsTime() const {
  return DateTimeToSystemTime(FValue);
}
TTesselDate TTesselDate::FromWindowsTime(const TSystemTime& AValue) {
  return TTesselDate(SystemTimeToDateTime(AValue));
}
std::int64_t TTesselDate::ToUnixTime() const {
  return DateTimeToUnix(FValue);
}
TTesselDate TTesselDate::FromUnixTime(std::int64_t AValue) {
  return TTesselDate(UnixToDateTime(AValue));
}
TTesselDate TTesselDate::FromISO8601(UStringView AValue) {
  return TTesselDate(ParseISODate(AValue));
}

// The FromOrdinal functions take ordinals counted from 1 and return enumerators counted from 0;
// anything outside the range raises before the cast could form an invalid enumerator.
TTesselDayOfMonth TTesselDate::DayOfMonthFromOrdinal(int Value) {
  if (Value < 1 || Value > 31) {
    RaiseOutOfRange();
  }
  return static_cast<TTesselDayOfMonth>(Value - 1);
}

TTesselDayOfWeek TTesselDate::DayOfWeekFromOrdinal(int Value) {
  if (Value < 1 || Value > 7) {
    RaiseOutOfRange();
  }
  // Here the value is not lowered by one: 1 to 6 keep their number and 7 wraps to 0.
  return static_cast<TTesselDayOfWeek>(Value % 7);
}

TTesselMonth TTesselDate::MonthFromOrdinal(int Value) {
  if (Value < 1 || Value > 12) {
    RaiseOutOfRange();
  }
  return static_cast<TTesselMonth>(Value - 1);
}

TTesselWeekOfMonth TTesselDate::WeekOfMonthFromOrdinal(int Value) {
  if (Value < 1 || Value > 5) {
    RaiseOutOfRange();
  }
  return static_cast<TTesselWeekOfMonth>(Value - 1);
}

// The sum is truncated to a day by the constructor, so a date plus 36 hours is the next day.
TTesselDate operator+(TTesselDate ADate, TTesselTimeSpan ASpan) {
  return TTesselDate(MoveBy(ADate.FValue, SpanMilliSeconds(ASpan)));
}

// Truncation makes subtraction differ from addition: taking one hour from 45000 gives about
// 44999.958, which becomes 44999, the day before.
TTesselDate operator-(TTesselDate ADate, TTesselTimeSpan ASpan) {
  return TTesselDate(MoveBy(ADate.FValue, -SpanMilliSeconds(ASpan)));
}

// Needs A to be the later or the same date and raises otherwise, unlike the difference of two
// TTesselDateTime values.
TTesselTimeSpan operator-(TTesselDate A, TTesselDate B) {
  const std::int64_t MA = MSecsOf(A.FValue);
  const std::int64_t MB = MSecsOf(B.FValue);
  if (MA < MB) {
    RaiseOutOfRange();
  }
  return TTesselTimeSpan(static_cast<std::uint64_t>(MA - MB));
}

// Compares whole days only, so a fraction in either value has no effect.
bool operator==(TTesselDate A, TTesselDate B) {
  return std::trunc(A.FValue) == std::trunc(B.FValue);
}

std::partial_ordering operator<=>(TTesselDate A, TTesselDate B) {
  return std::trunc(A.FValue) <=> std::trunc(B.FValue);
}

// --- TTesselDateTime ---------------------------------------------------------------------------

TTesselDateTime::TTesselDateTime(TDateTime AValue) : FValue(DateTimeFromValue(AValue)) {}

TTesselDateTime TTesselDateTime::Create(TDateTime AValue) {
  return TTesselDateTime(AValue);
}

TTesselDateTime TTesselDateTime::Create(TDateTime ADate, TDateTime ATime) {
  // A negative time is left out and the date is kept as it is.
  if (ATime < 0) {
    return TTesselDateTime(TRawTag{}, ADate);
  }
  // Before 1899-12-30 the time of day counts away from zero, as everywhere else.
  if (ADate < 0 && ATime < 1) {
    // For example the date -1 with the time 0.25 must become -1.25, which is 06:00 on 1899-12-29;
    // adding would give -0.75, a time on the following day.
    return TTesselDateTime(TRawTag{}, ADate - ATime);
  }
  return TTesselDateTime(TRawTag{}, ADate + ATime);
}

TTesselDateTime TTesselDateTime::Create(UStringView AValue) {
  return Create(AValue, DefaultFormatSettings());
}

TTesselDateTime TTesselDateTime::Create(UStringView AValue,
                                        const TFormatSettings& AFormatSettings) {
  TDateTime Value = 0;
  if (!TryStrToDateTime(AValue, Value, AFormatSettings)) {
    RaiseOutOfRange();
  }
  return TTesselDateTime(TRawTag{}, Value);
}

TTesselDateTime TTesselDateTime::Create(std::uint16_t AYear, std::uint16_t AMonth,
                                        std::uint16_t ADay, std::uint16_t AHour,
                                        std::uint16_t AMinute, std::uint16_t ASecond,
                                        std::uint16_t AMilliseconds) {
  TDateTime Value = 0;
  if (!TryEncodeDateTime(AYear, AMonth, ADay, AHour, AMinute, ASecond, AMilliseconds, Value)) {
    RaiseOutOfRange();
  }
  return TTesselDateTime(TRawTag{}, Value);
}

TTesselDateTime TTesselDateTime::AddYears(std::int32_t AValue) const {
  return TTesselDateTime(
      Arithmetic([&] { return IncMonth(FValue, static_cast<std::int64_t>(AValue) * 12); }));
}
TTesselDateTime TTesselDateTime::AddMonths(std::int32_t AValue) const {
  return TTesselDateTime(Arithmetic([&] { return IncMonth(FValue, AValue); }));
}
TTesselDateTime TTesselDateTime::AddDays(std::int32_t AValue) const {
  return TTesselDateTime(MoveBy(FValue, static_cast<std::int64_t>(AValue) * MSecsPerDay));
}
TTesselDateTime TTesselDateTime::AddHours(std::int32_t AValue) const {
  return TTesselDateTime(MoveBy(FValue, static_cast<std::int64_t>(AValue) * 3600000));
}
TTesselDateTime TTesselDateTime::AddMinutes(std::int32_t AValue) const {
  return TTesselDateTime(MoveBy(FValue, static_cast<std::int64_t>(AValue) * 60000));
}
TTesselDateTime TTesselDateTime::AddSeconds(std::int32_t AValue) const {
  return TTesselDateTime(MoveBy(FValue, static_cast<std::int64_t>(AValue) * 1000));
}
TTesselDateTime TTesselDateTime::AddMilliseconds(std::int32_t AValue) const {
  return TTesselDateTime(MoveBy(FValue, AValue));
}

TTesselDateTime TTesselDateTime::Now() {
  // The qualification is needed: inside the class a plain Now would find this method and call
  // itself without end.
  return TTesselDateTime(velora::Now());
}

UString TTesselDateTime::ToISO8601(bool IncludeTimeZone) const {
  // A value of exactly 0 counts as empty and gives no text. ToString without arguments follows the
  // same rule, while the overloads with a format or settings write 0 like any other value.
  return FValue == 0 ? UString() : FormatISODateTime(IncludeTimeZone, FValue);
}

UString TTesselDateTime::ToString() const {
  return FValue == 0 ? UString() : DateTimeToStr(FValue);
}
UString TTesselDateTime::ToString(const TFormatSettings& AFormatSettings) const {
  return DateTimeToStr(FValue, AFormatSettings);
}
UString TTesselDateTime::ToString(UStringView AFormat) const {
  return FormatDateTime(AFormat, FValue);
}
UString TTesselDateTime::ToString(UStringView AFormat,
                                  const TFormatSettings& AFormatSettings) const {
  return FormatDateTime(AFormat, FValue, AFormatSettings);
}

TSystemTime TTesselDateTime::ToWindowsTime() const {
  return DateTimeToSystemTime(FValue);
}
TTesselDateTime TTesselDateTime::FromWindowsTime(const TSystemTime& AValue) {
  return TTesselDateTime(SystemTimeToDateTime(AValue));
}
std::int64_t TTesselDateTime::ToUnixTime() const {
  return DateTimeToUnix(FValue);
}
TTesselDateTime TTesselDateTime::FromUnixTime(std::int64_t AValue) {
  return TTesselDateTime(UnixToDateTime(AValue));
}
TTesselDateTime TTesselDateTime::FromISO8601(UStringView AValue) {
  return TTesselDateTime(ParseISODateTime(AValue));
}

TTesselDateTime TTesselDateTime::FromRFC822(UStringView AValue) {
  // Guards the index 3 and the substr(5) below; shorter texts give the empty value.
  if (AValue.size() < 5) {
    return Empty();
  }
  // "Tue, " is dropped; the rest is taken apart at single blanks.
  UStringView Rest = AValue[3] == u',' ? AValue.substr(5) : AValue;
  // Each call removes one field from Rest, so the calls must stay in the order day, month, year,
  // time. Once the text is used up it returns empty fields, which the conversions below turn into
  // 0.
  auto Fetch = [&Rest] {
    const std::size_t P = Rest.find(u' ');
    UStringView Field = Rest.substr(0, P);
    Rest = P == UStringView::npos ? UStringView() : Rest.substr(P + 1);
    return Field;
  };
  const int Day = StrToIntDef(Fetch(), 0);
  const UStringView MonthName = Fetch();
  int Month = 0;
  // The month number is the position in the table plus one; a name that is not found leaves 0 for
  // EncodeDate.
  for (std::size_t I = 0; I < RFC822MonthNames.size(); ++I) {
    if (SameText(MonthName, RFC822MonthNames[I])) {
      Month = static_cast<int>(I) + 1;
    }
  }
  const int Year = StrToIntDef(Fetch(), 0);
  TDateTime TimeOfDay = 0;
  if (!TryStrToTime(Fetch(), TimeOfDay)) {
    TimeOfDay = 0;
  }
  const UStringView Zone = Rest;

  // Whole seconds of the time; 24:00:00 moves to the next day.
  const auto Seconds = static_cast<std::int64_t>(std::nearbyint(TimeOfDay * SecsPerDay));
  TDateTime Value =
      JoinDateTime(EncodeDate(Year, Month, Day), static_cast<double>(Seconds) / SecsPerDay);
  // A numeric zone moves the time to UTC with its hours and its minutes; an
  // unreadable zone is taken as UTC.
  int Correction = 0;
  // For "Tue, 05 Mar 2024 14:30:00 +0100" the correction is -60 minutes, which makes 13:30 UTC.
  if (!EndsText(u"GMT", Zone) && ZoneCorrection(Zone, Correction)) {
    Value = IncMilliSecond(Value, static_cast<std::int64_t>(Correction) * 60000);
  }
  // Value is in UTC at this point and the result is local time, so the zone has to be applied
  // before this conversion.
  return TTesselDateTime(UtcToLocal(Value));
}

TTesselDateTime TTesselDateTime::FromWmiFormat(UStringView AValue) {
  if (AValue.size() < 15) {
    return Empty();
  }
  // The fields sit at fixed places without separators: "20240305143000.000000+060" gives
  // 2024-03-05 14:30:00. The fraction and the zone behind the seconds are not read.
  return TTesselDateTime(EncodeDateTime(StrictField(AValue, 1, 4), StrictField(AValue, 5, 2),
                                        StrictField(AValue, 7, 2), StrictField(AValue, 9, 2),
                                        StrictField(AValue, 11, 2), StrictField(AValue, 13, 2), 0));
}

TTesselDateTime operator+(TTesselDateTime AValue, TTesselTimeSpan ASpan) {
  return TTesselDateTime(MoveBy(AValue.FValue, SpanMilliSeconds(ASpan)));
}

TTesselDateTime operator-(TTesselDateTime AValue, TTesselTimeSpan ASpan) {
  return TTesselDateTime(MoveBy(AValue.FValue, -SpanMilliSeconds(ASpan)));
}

// The distance between the two values, so the order of the operands does not matter and nothing
// raises for an earlier A.
TTesselTimeSpan operator-(TTesselDateTime A, TTesselDateTime B) {
  const std::int64_t MA = MSecsOf(A.FValue);
  const std::int64_t MB = MSecsOf(B.FValue);
  return TTesselTimeSpan(static_cast<std::uint64_t>(MA > MB ? MA - MB : MB - MA));
}

namespace {

// Orders two values by day and then by milliseconds of the day. The result is a partial ordering
// because a NaN compares with nothing.
std::partial_ordering CompareDateTime(TDateTime A, TDateTime B) {
  const double DayA = std::trunc(A);
  const double DayB = std::trunc(B);
  if (DayA == DayB) {
    // Rounding to milliseconds makes values equal that differ only by floating-point noise. The
    // absolute value is needed for negative dates, whose fraction still counts forward in time:
    // -1.25 is 06:00 and -1.75 is 18:00 of the same day, though -1.75 is the smaller number.
    const double TimeA = std::nearbyint(std::fabs(A - DayA) * MSecsPerDay);
    const double TimeB = std::nearbyint(std::fabs(B - DayB) * MSecsPerDay);
    return TimeA <=> TimeB;
  }
  // On different days the plain values already have the right order, also below zero.
  return A <=> B;
}

} // namespace

bool operator==(TTesselDateTime A, TTesselDateTime B) {
  return CompareDateTime(A.FValue, B.FValue) == std::partial_ordering::equivalent;
}

std::partial_ordering operator<=>(TTesselDateTime A, TTesselDateTime B) {
  return CompareDateTime(A.FValue, B.FValue);
}

// --- ISO 8601 ------------------------------------------------------------------------------------

UString FormatISODate(TDateTime Value) {
  std::uint16_t Y = 0, M = 0, D = 0;
  DecodeDate(Value, Y, M, D);
  return Format(u"%.4d-%.2d-%.2d", {Y, M, D});
}

// Without the zone the clock time is written as held and marked "Z", without any
// conversion to UTC: stored documents and preferences files were written so and
// the readers take the clock time as written.
UString FormatISOTime(bool IncludeTimeZone, TDateTime Value) {
  std::uint16_t H = 0, N = 0, S = 0, MS = 0;
  DecodeTime(Value, H, N, S, MS);
  const UString Clock = Format(u"%.2d:%.2d:%.2d.%.3d", {H, N, S, MS});
  return Clock + (IncludeTimeZone ? OffsetText(Value) : UString(u"Z"));
}

// Follows the zone rule of FormatISOTime: the clock time is never shifted, only the suffix
// differs.
UString FormatISODateTime(bool IncludeTimeZone, TDateTime Value) {
  std::uint16_t Y = 0, M = 0, D = 0, H = 0, N = 0, S = 0, MS = 0;
  DecodeDateTime(Value, Y, M, D, H, N, S, MS);
  const UString Clock = Format(u"%.4d-%.2d-%.2dT%.2d:%.2d:%.2d.%.3d", {Y, M, D, H, N, S, MS});
  return Clock + (IncludeTimeZone ? OffsetText(Value) : UString(u"Z"));
}

TDateTime ParseISODate(UStringView Text) {
  // The fields are taken by position, and the characters between them are not looked at.
  return EncodeDate(StrictField(Text, 1, 4), StrictField(Text, 6, 2), StrictField(Text, 9, 2));
}

TDateTime ParseISOTime(UStringView Text) {
  // Hours and minutes are required, seconds and milliseconds may be missing: "14:30" reads as
  // 14:30:00.000.
  return EncodeTime(StrictField(Text, 1, 2), StrictField(Text, 4, 2), LenientField(Text, 7, 2),
                    LenientField(Text, 10, 3));
}

// A zone suffix is never applied: the clock time is taken as written, which is what
// the writer's "Z" on local clock times needs.
TDateTime ParseISODateTime(UStringView Text) {
  const std::size_t N = Text.size();
  const int Year = StrictField(Text, 1, 4);
  // Shortened dates are filled up with the first month and day: "2024" becomes 2024-01-01 and
  // "2024-03" becomes 2024-03-01.
  const int Month = N >= 5 ? StrictField(Text, 6, 2) : 1;
  const int Day = N >= 8 ? StrictField(Text, 9, 2) : 1;
  int Hour = 0, Minute = 0, Second = 0, MilliSecond = 0;
  // Positions passed to the field helpers count from 1, so 12 is the hour behind the "T"; the
  // indexes on Text further down count from 0.
  if (N >= 12) {
    Hour = StrictField(Text, 12, 2);
    Minute = StrictField(Text, 15, 2);
    if (N >= 19) {
      Second = LenientField(Text, 18, 2);
    }
    if (N >= 21 && Text[19] == u'.') {
      // The fraction runs to the zone suffix, or to the end when there is none.
      std::size_t End = Text.find(u'Z', 20);
      if (End == UStringView::npos) {
        End = Text.find(u'+', 20);
      }
      if (End == UStringView::npos) {
        // Starting at 20 keeps the search clear of the hyphens in the date. In
        // "2024-03-05T14:30:15.250-05:00" the hyphen is found at 23, which leaves "250".
        End = Text.find(u'-', 20);
      }
      if (End == UStringView::npos) {
        End = N;
      }
      MilliSecond = StrToIntDef(Text.substr(20, End - 20), 0);
    }
  }
  // An all-zero text such as "0000-00-00T00:00:00" stands for the empty value. It has to be caught
  // here because EncodeDate accepts neither a year 0 nor a month 0.
  if (Year == 0 && Month == 0 && Day == 0 && Hour == 0 && Minute == 0 && Second == 0 &&
      MilliSecond == 0) {
    return 0;
  }
  return JoinDateTime(EncodeDate(Year, Month, Day), EncodeTime(Hour, Minute, Second, MilliSecond));
}

// --- Other routines
// --------------------------------------------------------------------------------

TDateTime CombineDateTime(TDateTime ADate, TDateTime ATime) {
  // Only the day of ADate and the fraction of ATime are used, whatever else the two values hold.
  const double Day = std::trunc(ADate);
  const double TimeOfDay = std::fabs(ATime - std::trunc(ATime));
  // Below zero the time is subtracted, as the fraction counts away from zero there: -2.5 combined
  // with 1.25 gives -2.25.
  return Day >= 0 ? Day + TimeOfDay : Day - TimeOfDay;
}

TDateTime FileTimeToDateTime(const TFileTime& AFileTime, bool ToLocal) {
  TFileTime FileTime = AFileTime;
  if (ToLocal) {
    TFileTime Local;
    // If the conversion to local time fails, the unconverted time is used.
    if (FileTimeToLocalFileTime(AFileTime, Local)) {
      FileTime = Local;
    }
  }
  TSystemTime SystemTime;
  TDateTime Value = 0;
  // A time that cannot be split or encoded gives 0, not an exception.
  if (!FileTimeToSystemTime(FileTime, SystemTime) ||
      !TryEncodeDateTime(SystemTime.wYear, SystemTime.wMonth, SystemTime.wDay, SystemTime.wHour,
                         SystemTime.wMinute, SystemTime.wSecond, SystemTime.wMilliseconds, Value)) {
    return 0;
  }
  return Value;
}

TFileTime DateTimeToFileTime(TDateTime Value, bool FromLocal) {
  TFileTime FileTime;
  // A failure gives an all-zero TFileTime. The shift to UTC comes afterwards because it works on
  // file times, the reverse of the order in FileTimeToDateTime.
  if (!SystemTimeToFileTime(DateTimeToSystemTime(Value), FileTime)) {
    return TFileTime{};
  }
  if (FromLocal) {
    TFileTime Utc;
    // As in the other direction, a failed shift leaves the time unconverted.
    if (LocalFileTimeToFileTime(FileTime, Utc)) {
      FileTime = Utc;
    }
  }
  return FileTime;
}

} // namespace velora
