// Date and time records and their texts.
//
// `TTesselTimeSpan` is a duration in milliseconds, `TTesselDate` a whole day and
// `TTesselDateTime` a moment, the last two held as date-time values (days since
// 1899-12-30, see TesselSysDates.h). 0 means "no date" throughout the system.
// The boxed value class of the date-time is another unit; this is the record.
//
// The ISO 8601 forms here are those of the storage XML form, the preferences
// files and the JSON export.
#pragma once

#include "foundation/TesselExceptions.h"
#include "foundation/TesselFormat.h"
#include "foundation/TesselSysDates.h"

#include <array>
#include <compare>
#include <cstdint>

namespace velora {

VELORA_RESOURCESTRING(SInvalidTimeSpan, u"Dauer ist ung\u00FCltig.");
VELORA_RESOURCESTRING(STimeSpanDay, u"Tag");
VELORA_RESOURCESTRING(STimeSpanDays, u"Tage");
VELORA_RESOURCESTRING(STimeSpanHour, u"Stunde");
VELORA_RESOURCESTRING(STimeSpanHours, u"Stunden");
VELORA_RESOURCESTRING(STimeSpanMinute, u"Minute");
VELORA_RESOURCESTRING(STimeSpanMinutes, u"Minuten");
VELORA_RESOURCESTRING(STimeSpanSecond, u"Sekunde");
VELORA_RESOURCESTRING(STimeSpanSeconds, u"Sekunden");
VELORA_RESOURCESTRING(STimeSpanMillisecond, u"Millisekunde");
VELORA_RESOURCESTRING(STimeSpanMilliseconds, u"Millisekunden");

VELORA_DECLARE_EXCEPTION(ETesselDateTimeError, ETesselException);

enum class TTesselTimeSpanFormat : std::uint8_t { tsfInterval, tsfMinSec, tsfMinSecMSec };

enum class TTesselDayOfWeek : std::uint8_t {
  Sunday,
  Monday,
  Tuesday,
  Wednesday,
  Thursday,
  Friday,
  Saturday
};

enum class TTesselMonth : std::uint8_t {
  January,
  February,
  March,
  April,
  May,
  June,
  July,
  August,
  September,
  October,
  November,
  December
};

// clang-format off
enum class TTesselDayOfMonth : std::uint8_t {
  Day1, Day2, Day3, Day4, Day5, Day6, Day7, Day8, Day9, Day10, Day11, Day12, Day13, Day14, Day15,
  Day16, Day17, Day18, Day19, Day20, Day21, Day22, Day23, Day24, Day25, Day26, Day27, Day28,
  Day29, Day30, Day31, LastDay
};
// clang-format on

enum class TTesselWeekOfMonth : std::uint8_t { Week1, Week2, Week3, Week4, Week5, LastWeek };

// The English names of RFC 822 texts.
inline constexpr std::array<UStringView, 12> RFC822MonthNames{
    u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun", u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
inline constexpr std::array<UStringView, 7> RFC822DayNames{u"Sun", u"Mon", u"Tue", u"Wed",
                                                           u"Thu", u"Fri", u"Sat"};

// --- Duration ------------------------------------------------------------------------------

// A duration in milliseconds, never negative. Operations that would make it negative
// raise ETesselDateTimeError ("Dauer ist ungültig.").
class TTesselTimeSpan {
public:
  constexpr TTesselTimeSpan() = default;
  // The conversion from a millisecond count (the data storages keep durations so).
  constexpr TTesselTimeSpan(std::uint64_t AValue) : FValue(AValue) {}

  static TTesselTimeSpan Create(std::uint64_t AValue);
  static TTesselTimeSpan Create(std::uint64_t ASeconds, std::uint64_t AMilliseconds);
  static TTesselTimeSpan Create(std::uint64_t AMinutes, std::uint64_t ASeconds,
                                std::uint64_t AMilliseconds);
  static TTesselTimeSpan Create(std::uint64_t AHours, std::uint64_t AMinutes,
                                std::uint64_t ASeconds, std::uint64_t AMilliseconds);
  static TTesselTimeSpan Create(std::uint64_t ADays, std::uint64_t AHours, std::uint64_t AMinutes,
                                std::uint64_t ASeconds, std::uint64_t AMilliseconds);

  TTesselTimeSpan AddDays(std::int32_t AValue) const;
  TTesselTimeSpan AddHours(std::int32_t AValue) const;
  TTesselTimeSpan AddMinutes(std::int32_t AValue) const;
  TTesselTimeSpan AddSeconds(std::int32_t AValue) const;
  TTesselTimeSpan AddMilliseconds(std::int32_t AValue) const;

  std::uint64_t Days() const { return FValue / 86400000; }
  std::uint32_t Hours() const { return static_cast<std::uint32_t>(FValue % 86400000 / 3600000); }
  std::uint32_t Minutes() const { return static_cast<std::uint32_t>(FValue % 3600000 / 60000); }
  std::uint32_t Seconds() const { return static_cast<std::uint32_t>(FValue % 60000 / 1000); }
  std::uint32_t Milliseconds() const { return static_cast<std::uint32_t>(FValue % 1000); }

  UString ToString(TTesselTimeSpanFormat AFormat) const;
  // Raises ETesselDateTimeError ("Dauer ist ungültig.") when the text is not a duration.
  static TTesselTimeSpan FromString(UStringView AValue);
  static TTesselTimeSpan FromString(UStringView AValue, TTesselTimeSpan DefaultTimeSpan);

  constexpr std::uint64_t Value() const { return FValue; }
  constexpr explicit operator std::uint64_t() const { return FValue; }

  // The sum wraps modulo 2^64; the difference raises when the second is larger.
  friend TTesselTimeSpan operator+(TTesselTimeSpan A, TTesselTimeSpan B) {
    return TTesselTimeSpan(A.FValue + B.FValue);
  }
  friend TTesselTimeSpan operator-(TTesselTimeSpan ATimeSpan1, TTesselTimeSpan ATimeSpan2);
  friend constexpr bool operator==(TTesselTimeSpan A, TTesselTimeSpan B) {
    return A.FValue == B.FValue;
  }
  friend constexpr std::strong_ordering operator<=>(TTesselTimeSpan A, TTesselTimeSpan B) {
    return A.FValue <=> B.FValue;
  }

private:
  std::uint64_t FValue = 0;
};

// --- Date ------------------------------------------------------------------------------------

// A whole day. Made from a date-time value it is truncated towards zero and a
// negative value becomes 0; the component and text constructors keep what they
// encode or parse (before 1899-12-30 that is negative). Invalid components, texts
// and arithmetic raise ETesselDateTimeError ("Argument is out of range."); the From
// readers let the conversion errors of the routines they use pass.
class TTesselDate {
public:
  constexpr TTesselDate() = default;
  // The conversion from a date-time value.
  TTesselDate(TDateTime AValue);

  static TTesselDate Create(std::uint16_t AYear, std::uint16_t AMonth, std::uint16_t ADay);
  static TTesselDate Create(TDateTime AValue);
  // The short date form of the current (or the given) settings.
  static TTesselDate Create(UStringView ADate);
  static TTesselDate Create(UStringView ADate, const TFormatSettings& AFormatSettings);

  TTesselDate AddDays(std::int32_t AValue) const;
  TTesselDate AddWeeks(std::int32_t AValue) const;
  TTesselDate AddMonths(std::int32_t AValue) const;
  TTesselDate AddYears(std::int32_t AValue) const;

  // The local date by the installed clock and zone (time part 0).
  static TTesselDate Today();

  UString ToISO8601() const;
  UString ToString() const;
  UString ToString(const TFormatSettings& AFormatSettings) const;
  UString ToString(UStringView AFormat) const;
  UString ToString(UStringView AFormat, const TFormatSettings& AFormatSettings) const;
  TSystemTime ToWindowsTime() const;
  static TTesselDate FromWindowsTime(const TSystemTime& AValue);
  // Seconds since 1970-01-01 00:00, without time-zone conversion.
  std::int64_t ToUnixTime() const;
  static TTesselDate FromUnixTime(std::int64_t AValue);
  static TTesselDate FromISO8601(UStringView AValue);

  static TTesselDayOfMonth DayOfMonthFromOrdinal(int Value);
  // 1..6 are Monday..Saturday, 7 is Sunday.
  static TTesselDayOfWeek DayOfWeekFromOrdinal(int Value);
  static TTesselMonth MonthFromOrdinal(int Value);
  static TTesselWeekOfMonth WeekOfMonthFromOrdinal(int Value);

  TDateTime Value() const { return FValue; }
  explicit operator TDateTime() const { return FValue; }

  // Adding less than a day keeps the date.
  friend TTesselDate operator+(TTesselDate ADate, TTesselTimeSpan ASpan);
  friend TTesselDate operator-(TTesselDate ADate, TTesselTimeSpan ASpan);
  // Raises when the first date is the earlier.
  friend TTesselTimeSpan operator-(TTesselDate A, TTesselDate B);
  // By whole days.
  friend bool operator==(TTesselDate A, TTesselDate B);
  friend std::partial_ordering operator<=>(TTesselDate A, TTesselDate B);

private:
  // Keeps the value as it is (component and text constructors).
  struct TRawTag {};
  constexpr TTesselDate(TRawTag, TDateTime AValue) : FValue(AValue) {}

  TDateTime FValue = 0;
};

// --- Date and time ---------------------------------------------------------------------------

// A moment. Made from a date-time value a negative value becomes 0; the
// constructors from date and time, from components and from text keep what they
// compute (before 1899-12-30 that is negative). Invalid components, texts and
// arithmetic raise ETesselDateTimeError ("Argument is out of range."); the From
// readers let the conversion errors of the routines they use pass.
class TTesselDateTime {
public:
  constexpr TTesselDateTime() = default;
  // The conversion from a date-time value.
  TTesselDateTime(TDateTime AValue);

  static TTesselDateTime Create(TDateTime AValue);
  // ADate + ATime, or ADate alone when ATime is negative.
  static TTesselDateTime Create(TDateTime ADate, TDateTime ATime);
  // The date and time form of the current (or the given) settings.
  static TTesselDateTime Create(UStringView AValue);
  static TTesselDateTime Create(UStringView AValue, const TFormatSettings& AFormatSettings);
  // 24:00:00.000 is accepted and gives midnight of the next day.
  static TTesselDateTime Create(std::uint16_t AYear, std::uint16_t AMonth, std::uint16_t ADay,
                                std::uint16_t AHour, std::uint16_t AMinute, std::uint16_t ASecond,
                                std::uint16_t AMilliseconds);

  TTesselDateTime AddYears(std::int32_t AValue) const;
  TTesselDateTime AddMonths(std::int32_t AValue) const;
  TTesselDateTime AddDays(std::int32_t AValue) const;
  TTesselDateTime AddHours(std::int32_t AValue) const;
  TTesselDateTime AddMinutes(std::int32_t AValue) const;
  TTesselDateTime AddSeconds(std::int32_t AValue) const;
  TTesselDateTime AddMilliseconds(std::int32_t AValue) const;

  static TTesselDateTime Empty() { return TTesselDateTime(); }
  // The local date and time by the installed clock and zone.
  static TTesselDateTime Now();
  bool IsEmpty() const { return FValue == 0; }

  // Empty for 0.
  UString ToISO8601(bool IncludeTimeZone) const;
  // Empty for 0, else the date and time form of the current settings.
  UString ToString() const;
  UString ToString(const TFormatSettings& AFormatSettings) const;
  UString ToString(UStringView AFormat) const;
  UString ToString(UStringView AFormat, const TFormatSettings& AFormatSettings) const;
  TSystemTime ToWindowsTime() const;
  static TTesselDateTime FromWindowsTime(const TSystemTime& AValue);
  std::int64_t ToUnixTime() const;
  static TTesselDateTime FromUnixTime(std::int64_t AValue);
  static TTesselDateTime FromISO8601(UStringView AValue);
  // "[Day, ]DD Mon YYYY hh:mm:ss zone", converted from the zone to local time.
  static TTesselDateTime FromRFC822(UStringView AValue);
  // "yyyymmddHHMMSS..." as WMI writes it; fractions and offset are ignored.
  static TTesselDateTime FromWmiFormat(UStringView AValue);

  TDateTime Value() const { return FValue; }
  explicit operator TDateTime() const { return FValue; }

  friend TTesselDateTime operator+(TTesselDateTime AValue, TTesselTimeSpan ASpan);
  friend TTesselDateTime operator-(TTesselDateTime AValue, TTesselTimeSpan ASpan);
  // Always the absolute difference.
  friend TTesselTimeSpan operator-(TTesselDateTime A, TTesselDateTime B);
  // On the same day by the time of day in whole milliseconds, else by value.
  friend bool operator==(TTesselDateTime A, TTesselDateTime B);
  friend std::partial_ordering operator<=>(TTesselDateTime A, TTesselDateTime B);

private:
  struct TRawTag {};
  constexpr TTesselDateTime(TRawTag, TDateTime AValue) : FValue(AValue) {}

  TDateTime FValue = 0;
};

// --- ISO 8601 ----------------------------------------------------------------------------------

// "yyyy-mm-dd".
UString FormatISODate(TDateTime Value);
// "hh:nn:ss.zzzZ", or with the local zone's offset at that moment "hh:nn:ss.zzz+hh:mm".
UString FormatISOTime(bool IncludeTimeZone, TDateTime Value);
// "yyyy-mm-ddThh:nn:ss.zzzZ", or with the offset "yyyy-mm-ddThh:nn:ss.zzz+hh:mm".
UString FormatISODateTime(bool IncludeTimeZone, TDateTime Value);
// Fixed-position readers. A bad digit field raises EConvertError, as does an
// impossible date or time.
TDateTime ParseISODate(UStringView Text);
TDateTime ParseISOTime(UStringView Text);
// Missing fields are 0 (month and day 1); all fields 0 give 0 (no date).
TDateTime ParseISODateTime(UStringView Text);

// --- Other routines ------------------------------------------------------------------------------

// The whole days of ADate (truncated towards zero) and the time of day of ATime.
TDateTime CombineDateTime(TDateTime ADate, TDateTime ATime);

// A UTC file time as a date-time, with ToLocal in local time; 0 when it is not a
// valid date-time.
TDateTime FileTimeToDateTime(const TFileTime& AFileTime, bool ToLocal);
// The value as a file time, with FromLocal taken as local time and converted to
// UTC; the zero file time when the value has no file time (before 1601).
TFileTime DateTimeToFileTime(TDateTime Value, bool FromLocal);

} // namespace velora
