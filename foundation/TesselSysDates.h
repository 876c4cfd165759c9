// The run-time library's date and time routines, as the system calls them.
//
// `TDateTime` counts days since 1899-12-30 with the time of day as the
// fraction. Before that day the integer part counts the days back and the
// fraction is the time of day taken as an absolute value: -1.25 is
// 1899-12-29 06:00 (and -0.25 is the same moment as 0.25). Every routine here
// first rounds a value to the millisecond and splits it into day and time of
// day by that rule, so encoding, decoding and arithmetic always agree.
//
// The valid range is 0001-01-01 00:00:00.000 to 9999-12-31 23:59:59.999.
//
// Every "now" comes from the installed clock and every local time from the
// installed local time zone (by default the system clock and the zone of the
// process through localtime_r), so tests can pin both.
#pragma once

#include "foundation/TesselExceptions.h"
#include "foundation/TesselFormat.h"

#include <cstdint>

namespace velora {

using TDateTime = double;

inline constexpr std::int64_t MSecsPerDay = 86400000;
inline constexpr std::int64_t SecsPerDay = 86400;
// 1970-01-01 as a date-time value.
inline constexpr TDateTime UnixDateDelta = 25569.0;
// 0001-01-01 and the last millisecond of 9999-12-31.
inline constexpr TDateTime MinDateTime = -693593.0;
inline constexpr TDateTime MaxDateTime = 2958465.99999999;

VELORA_RESOURCESTRING(SDateEncodeError, u"Ung\u00FCltiges Argument zum Codieren des Datums");
VELORA_RESOURCESTRING(STimeEncodeError, u"Ung\u00FCltiges Argument zum Codieren der Uhrzeit");
VELORA_RESOURCESTRING(SInvalidDate, u"'%s' ist kein g\u00FCltiges Datum");
VELORA_RESOURCESTRING(SInvalidTime, u"'%s' ist keine g\u00FCltige Zeit");
VELORA_RESOURCESTRING(SInvalidDateTime, u"'%s' ist kein g\u00FCltiges Datum und Zeit");
VELORA_RESOURCESTRING(SInvalidDateTimeFloat,
                      u"'%s' ist kein g\u00FCltiger Wert f\u00FCr Datum und Zeit");
VELORA_RESOURCESTRING(SLocalTimeInvalid,
                      u"Die lokale Zeit \"%s\" ist ung\u00FCltig (sie liegt in der beim Wechsel "
                      u"zur Sommerzeit ausgelassenen Zeitspanne).");

// A local time that does not exist (inside the gap when daylight-saving time starts).
VELORA_DECLARE_EXCEPTION(ELocalTimeInvalid, Exception);

// --- The time line in milliseconds ------------------------------------------------------

// The value as milliseconds from 1899-12-30 00:00 on a straight time line
// (negative before it), rounded to the millisecond. False when the value is not
// finite or lies outside the valid range.
bool TryDateTimeToMSecs(TDateTime AValue, std::int64_t& AMSecs);
// The same; raises EConvertError outside the valid range.
std::int64_t DateTimeToMSecs(TDateTime AValue);
// The value of a point on that time line; false outside the valid range.
bool TryMSecsToDateTime(std::int64_t AMSecs, TDateTime& AValue);
// The same; raises EConvertError outside the valid range.
TDateTime MSecsToDateTime(std::int64_t AMSecs);

// --- Calendar ---------------------------------------------------------------------------

bool IsLeapYear(int AYear);
// Days of a month (1..12) of a year; 0 for a month outside 1..12.
int DaysInMonth(int AYear, int AMonth);

// Year 1..9999, month 1..12, day 1..days of that month.
bool TryEncodeDate(int AYear, int AMonth, int ADay, TDateTime& ADate);
// Raises EConvertError (SDateEncodeError).
TDateTime EncodeDate(int AYear, int AMonth, int ADay);
// Hour 0..23, minute 0..59, second 0..59, millisecond 0..999; exactly 24:00:00.000
// is accepted too and gives 1.0 (midnight of the next day).
bool TryEncodeTime(int AHour, int AMinute, int ASecond, int AMilliSecond, TDateTime& ATime);
// Raises EConvertError (STimeEncodeError).
TDateTime EncodeTime(int AHour, int AMinute, int ASecond, int AMilliSecond);
// A date and a time of day joined by the rule above (24:00 moves to the next day).
bool TryEncodeDateTime(int AYear, int AMonth, int ADay, int AHour, int AMinute, int ASecond,
                       int AMilliSecond, TDateTime& AValue);
// Raises EConvertError.
TDateTime EncodeDateTime(int AYear, int AMonth, int ADay, int AHour, int AMinute, int ASecond,
                         int AMilliSecond);
// A whole-day date and a time of day (0 <= ATime <= 1) joined by the rule above.
TDateTime JoinDateTime(TDateTime ADate, TDateTime ATime);

// All parts 0 (and false) for a value outside the valid range. ADayOfWeek: 1 Sunday .. 7 Saturday.
bool DecodeDateFully(TDateTime AValue, std::uint16_t& AYear, std::uint16_t& AMonth,
                     std::uint16_t& ADay, std::uint16_t& ADayOfWeek);
void DecodeDate(TDateTime AValue, std::uint16_t& AYear, std::uint16_t& AMonth, std::uint16_t& ADay);
void DecodeTime(TDateTime AValue, std::uint16_t& AHour, std::uint16_t& AMinute,
                std::uint16_t& ASecond, std::uint16_t& AMilliSecond);
void DecodeDateTime(TDateTime AValue, std::uint16_t& AYear, std::uint16_t& AMonth,
                    std::uint16_t& ADay, std::uint16_t& AHour, std::uint16_t& AMinute,
                    std::uint16_t& ASecond, std::uint16_t& AMilliSecond);
// 1 for Sunday .. 7 for Saturday; 0 outside the valid range.
int DayOfWeek(TDateTime AValue);

// The value moved by calendar months: the day is kept, clipped to the last day of
// the target month, the time of day is kept. Raises EConvertError outside the range.
TDateTime IncMonth(TDateTime AValue, std::int64_t ANumberOfMonths = 1);
// The value moved by milliseconds on the time line. Raises EConvertError outside the range.
TDateTime IncMilliSecond(TDateTime AValue, std::int64_t ANumberOfMilliSeconds);

// --- Unix time ----------------------------------------------------------------------------

// Whole seconds since 1970-01-01 00:00 (towards zero), no zone conversion.
// Raises EConvertError outside the valid range.
std::int64_t DateTimeToUnix(TDateTime AValue);
TDateTime UnixToDateTime(std::int64_t ASeconds);

// --- Windows system time and file time ------------------------------------------------------

// The Windows system-time structure: wDayOfWeek 0 Sunday .. 6 Saturday.
struct TSystemTime {
  std::uint16_t wYear = 0;
  std::uint16_t wMonth = 0;
  std::uint16_t wDayOfWeek = 0;
  std::uint16_t wDay = 0;
  std::uint16_t wHour = 0;
  std::uint16_t wMinute = 0;
  std::uint16_t wSecond = 0;
  std::uint16_t wMilliseconds = 0;
  bool operator==(const TSystemTime&) const = default;
};

// A Windows file time: 100-nanosecond ticks since 1601-01-01 00:00.
struct TFileTime {
  std::uint64_t Ticks = 0;
  bool operator==(const TFileTime&) const = default;
};

// All fields 0 for a value outside the valid range.
void DateTimeToSystemTime(TDateTime AValue, TSystemTime& ASystemTime);
TSystemTime DateTimeToSystemTime(TDateTime AValue);
// Raises EConvertError for an impossible date or time (wDayOfWeek is not looked at).
TDateTime SystemTimeToDateTime(const TSystemTime& ASystemTime);

// Fail (false) as Windows does: ticks from 2^63 on, fields outside their ranges,
// years outside 1601..30827.
bool FileTimeToSystemTime(const TFileTime& AFileTime, TSystemTime& ASystemTime);
bool SystemTimeToFileTime(const TSystemTime& ASystemTime, TFileTime& AFileTime);
// UTC to local and back by the local time zone's offset at that moment; the way
// back fails for a local time inside the daylight-saving gap and takes the
// standard time for an ambiguous one.
bool FileTimeToLocalFileTime(const TFileTime& AFileTime, TFileTime& ALocalFileTime);
bool LocalFileTimeToFileTime(const TFileTime& ALocalFileTime, TFileTime& AFileTime);

// --- Clock and local time zone ------------------------------------------------------------

// The source of the current moment.
class TTesselClock {
public:
  virtual ~TTesselClock() = default;
  // Milliseconds since 1970-01-01 00:00:00 UTC.
  virtual std::int64_t UtcMilliseconds() const = 0;
};

struct TLocalZoneInfo {
  std::int32_t UtcOffsetSeconds = 0; // local time minus UTC
  bool IsDaylight = false;
};

// The local time zone: its offset at a UTC moment.
class TLocalTimeZone {
public:
  virtual ~TLocalTimeZone() = default;
  virtual TLocalZoneInfo ZoneAt(std::int64_t AUtcSeconds) const = 0;
};

// The real clock and the process's zone (localtime_r, so TZ decides).
const TTesselClock& SystemClock();
const TLocalTimeZone& SystemTimeZone();

// The clock and the zone every routine here uses. Installing nullptr restores the
// system's; the installed object must outlive its use. Meant for start-up and tests.
void SetClock(const TTesselClock* AClock);
void SetLocalTimeZone(const TLocalTimeZone* AZone);
const TTesselClock& Clock();
const TLocalTimeZone& LocalTimeZone();

// The current moment by the UTC clock and by the local clock, to the millisecond.
TDateTime UtcNow();
TDateTime Now();
// Today's local date (time 0) and the local time of day (date 0).
TDateTime Date();
TDateTime Time();
int CurrentYear();

// UTC to local time by the offset at that moment. Raises EConvertError outside the range.
TDateTime UtcToLocal(TDateTime AUtc);
// Local time to UTC: false inside the daylight-saving gap; an ambiguous local time
// is taken as standard time.
bool TryLocalToUtc(TDateTime ALocal, TDateTime& AUtc);
// The local zone's offset from UTC in whole minutes at a local moment: raises
// ELocalTimeInvalid inside the daylight-saving gap, gives the standard-time offset
// for an ambiguous local time.
int LocalUtcOffsetMinutes(TDateTime ALocal);

// --- Texts ------------------------------------------------------------------------------------

// Pattern letters (case does not matter unless noted):
//   d dd          day without / with leading zero      ddd dddd  short / long day name
//   ddddd dddddd  the short / long date format          m mm      month (minutes right after h/hh)
//   mmm mmmm      short / long month name               yy yyyy   two- / four-digit year
//   h hh n nn s ss  hour, minute, second                 z zzz     milliseconds
//   am/pm a/p     12-hour clock with that marker        ampm      the settings' AM/PM texts
//   aaa aaaa      short / long day name                 c         short date, then the long
//   t tt          short / long time format                        time unless at midnight
//   /  :          the settings' date and time separators
//   '...' "..."   text taken as written
// Every other character is copied. An empty pattern means "c". A value outside
// the valid range raises EConvertError.
UString FormatDateTime(UStringView AFormat, TDateTime AValue, const TFormatSettings& ASettings);
UString FormatDateTime(UStringView AFormat, TDateTime AValue);

UString DateToStr(TDateTime AValue, const TFormatSettings& ASettings);
UString DateToStr(TDateTime AValue);
UString TimeToStr(TDateTime AValue, const TFormatSettings& ASettings);
UString TimeToStr(TDateTime AValue);
UString DateTimeToStr(TDateTime AValue, const TFormatSettings& ASettings);
UString DateTimeToStr(TDateTime AValue);

// Dates are read as two or three numbers split by the date separator, in the
// order of the short date format (day month year for German); a missing year is
// the current one, a year of one or two digits is placed by the century window.
// Times are hours[:minutes[:seconds[<decimal separator>milliseconds]]] with an
// optional AM/PM marker. Blanks are allowed around the parts, nothing may follow.
bool TryStrToDate(UStringView AText, TDateTime& AValue, const TFormatSettings& ASettings);
bool TryStrToDate(UStringView AText, TDateTime& AValue);
bool TryStrToTime(UStringView AText, TDateTime& AValue, const TFormatSettings& ASettings);
bool TryStrToTime(UStringView AText, TDateTime& AValue);
// A date with an optional time after it, or a time alone.
bool TryStrToDateTime(UStringView AText, TDateTime& AValue, const TFormatSettings& ASettings);
bool TryStrToDateTime(UStringView AText, TDateTime& AValue);
// Raise EConvertError (SInvalidDate, SInvalidTime, SInvalidDateTime).
TDateTime StrToDate(UStringView AText, const TFormatSettings& ASettings);
TDateTime StrToDate(UStringView AText);
TDateTime StrToTime(UStringView AText, const TFormatSettings& ASettings);
TDateTime StrToTime(UStringView AText);
TDateTime StrToDateTime(UStringView AText, const TFormatSettings& ASettings);
TDateTime StrToDateTime(UStringView AText);

} // namespace velora
