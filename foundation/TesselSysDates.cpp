/*
 * Converts day-based floating-point date-times to and from calendar fields, Unix seconds, file
 * times, local zone time and text. The whole part of a value counts days from 1899-12-30 and the
 * size of the fraction is the time of day, even for negative values, so arithmetic goes through a
 * linear count of milliseconds and then back. Range checks sit in that conversion; the Try forms
 * return false where their partners throw. The clock and the zone are process-wide pointers that
 * can be replaced, and parsing depends on the clock too, for missing and two-digit years.
 */
#include "foundation/TesselSysDates.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <limits>

namespace velora {
namespace {

// Day numbers count from 1899-12-30 as day 0, so earlier dates are negative.
constexpr std::int64_t FirstDay = -693593; // 0001-01-01
constexpr std::int64_t LastDay = 2958465;  // 9999-12-31
constexpr std::int64_t MinMSecs = FirstDay * MSecsPerDay;
// The last millisecond of LastDay is still valid; midnight after it is not.
constexpr std::int64_t MaxMSecs = (LastDay + 1) * MSecsPerDay - 1;
// The day number of 1970-01-01. Subtract it to get the Unix day count the civil-date helpers work
// with, and add it to come back.
constexpr std::int64_t UnixDeltaDays = 25569;
constexpr std::int64_t UnixDeltaMSecs = UnixDeltaDays * MSecsPerDay;

constexpr std::int64_t TicksPerMSec = 10000;
// File times with the top bit set are refused, so the tick count can be cast to a signed 64-bit
// integer.
constexpr std::uint64_t MaxFileTimeTicks = 0x7FFFFFFFFFFFFFFFull;

// Rounds towards minus infinity, where C++ division cuts towards zero. One millisecond before day
// 0 must fall in day -1: -1 / MSecsPerDay is 0, and the correction makes it -1.
std::int64_t FloorDiv(std::int64_t A, std::int64_t B) {
  std::int64_t Q = A / B;
  if ((A % B != 0) && ((A < 0) != (B < 0))) {
    --Q;
  }
  return Q;
}

// For a positive B the result lies in 0 to B - 1 even when A is negative, which the weekday and
// month arithmetic relies on.
std::int64_t FloorMod(std::int64_t A, std::int64_t B) {
  return A - FloorDiv(A, B) * B;
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
constexpr std::int64_t DaysFromCivil(std::int64_t AYear, unsigned AMonth, unsigned ADay) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // is the last day of its year.
  AYear -= AMonth <= 2 ? 1 : 0;
  // An era is 400 years, always 146097 days. Subtracting 399 first makes the division round down
  // for negative years.
  const std::int64_t Era = (AYear >= 0 ? AYear : AYear - 399) / 400;
  const auto YearOfEra = static_cast<unsigned>(AYear - Era * 400);
  // The factor 153 / 5 spreads the 30- and 31-day months counted from March: April is month 1,
  // (153 + 2) / 5 = 31 days after 1 March, and May is (306 + 2) / 5 = 61.
  const unsigned DayOfYear = (153 * (AMonth > 2 ? AMonth - 3 : AMonth + 9) + 2) / 5 + ADay - 1;
  const unsigned DayOfEra = YearOfEra * 365 + YearOfEra / 4 - YearOfEra / 100 + DayOfYear;
  // 719468 is the distance from 0000-03-01 to 1970-01-01. For 1970-01-01 itself the sum is 4 *
  // 146097 + 135080 = 719468, so the result is 0.
  return Era * 146097 + static_cast<std::int64_t>(DayOfEra) - 719468;
}

// The inverse of DaysFromCivil. It finds the era, then the year in it, then the month counted from
// March, and last turns month and year back to a January start.
void CivilFromDays(std::int64_t ADays, int& AYear, int& AMonth, int& ADay) {
  ADays += 719468;
  const std::int64_t Era = (ADays >= 0 ? ADays : ADays - 146096) / 146097;
  const auto DayOfEra = static_cast<unsigned>(ADays - Era * 146097);
  // Takes out the leap days passed so far, so that dividing by 365 gives the year. The last term
  // is for day 146096, the 29 February that ends an era: 146096 - 100 + 4 - 1 = 145999 gives year
  // 399, where 146000 would give 400.
  const unsigned YearOfEra =
      (DayOfEra - DayOfEra / 1460 + DayOfEra / 36524 - DayOfEra / 146096) / 365;
  const unsigned DayOfYear = DayOfEra - (365 * YearOfEra + YearOfEra / 4 - YearOfEra / 100);
  // Undoes the 153 / 5 month formula: day 30 gives 152 / 153 = 0, March, and day 31 gives 157 /
  // 153 = 1, April.
  const unsigned MP = (5 * DayOfYear + 2) / 153;
  ADay = static_cast<int>(DayOfYear - (153 * MP + 2) / 5 + 1);
  AMonth = static_cast<int>(MP < 10 ? MP + 3 : MP - 9);
  AYear =
      static_cast<int>(static_cast<std::int64_t>(YearOfEra) + Era * 400 + (AMonth <= 2 ? 1 : 0));
}

// Days from 1601-01-01 (the file-time epoch) to 1899-12-30.
constexpr std::int64_t FileTimeEpochDay = DaysFromCivil(1601, 1, 1) + UnixDeltaDays;

// A value split into its day (days since 1899-12-30) and time of day in milliseconds.
struct TParts {
  std::int64_t Day = 0;
  std::int64_t TimeOfDay = 0;
};

// The common first step of the decoding functions. Flooring keeps TimeOfDay in 0 to MSecsPerDay -
// 1 on both sides of day 0: -1.25 becomes day -1 at 06:00. On false AParts is left as it was.
bool Split(TDateTime AValue, TParts& AParts) {
  std::int64_t M = 0;
  if (!TryDateTimeToMSecs(AValue, M)) {
    return false;
  }
  AParts.Day = FloorDiv(M, MSecsPerDay);
  AParts.TimeOfDay = M - AParts.Day * MSecsPerDay;
  return true;
}

[[noreturn]] void RaiseInvalidValue(TDateTime AValue) {
  throw EConvertError(SInvalidDateTimeFloat, {FloatToStr(AValue)});
}

[[noreturn]] void RaiseDateEncode() {
  throw EConvertError(SDateEncodeError);
}

// --- Local zone helpers --------------------------------------------------------------------

// The offset of a local clock time (seconds since 1970, read as if UTC). False inside
// a gap; of two possible offsets the standard-time one wins.
bool ResolveLocalOffset(std::int64_t ALocalSeconds, std::int32_t& AOffset) {
  const TLocalTimeZone& Zone = LocalTimeZone();
  // Three probes can give at most three different offsets, so the array cannot overflow.
  std::int32_t Candidates[3];
  int Count = 0;
  // The true UTC moment is not known yet, so the local time stands in for it. A day on either side
  // catches the offsets before and after a nearby change.
  for (const std::int64_t Probe :
       {ALocalSeconds - SecsPerDay, ALocalSeconds, ALocalSeconds + SecsPerDay}) {
    const std::int32_t Offset = Zone.ZoneAt(Probe).UtcOffsetSeconds;
    bool Known = false;
    for (int I = 0; I < Count; ++I) {
      Known = Known || Candidates[I] == Offset;
    }
    if (!Known) {
      Candidates[Count++] = Offset;
    }
  }
  bool Found = false;
  bool FoundDaylight = false;
  for (int I = 0; I < Count; ++I) {
    const TLocalZoneInfo Info = Zone.ZoneAt(ALocalSeconds - Candidates[I]);
    if (Info.UtcOffsetSeconds != Candidates[I]) {
      continue;
    }
    // In a repeated hour two candidates pass. A standard-time match replaces a daylight one
    // already found but is never replaced itself.
    if (!Found || (FoundDaylight && !Info.IsDaylight)) {
      AOffset = Candidates[I];
      FoundDaylight = Info.IsDaylight;
      Found = true;
    }
  }
  return Found;
}

class TSystemClock final : public TTesselClock {
public:
  std::int64_t UtcMilliseconds() const override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  }
};

class TSystemTimeZone final : public TLocalTimeZone {
public:
  TLocalZoneInfo ZoneAt(std::int64_t AUtcSeconds) const override {
    TLocalZoneInfo Info;
    const auto T = static_cast<std::time_t>(AUtcSeconds);
    std::tm Local{};
    if (localtime_r(&T, &Local) != nullptr) {
      // tm_gmtoff is an extension of the Unix C libraries: seconds east of UTC, so local time is
      // UTC plus this value.
      Info.UtcOffsetSeconds = static_cast<std::int32_t>(Local.tm_gmtoff);
      // A negative tm_isdst means unknown and counts as standard time.
      Info.IsDaylight = Local.tm_isdst > 0;
    }
    // If localtime_r fails, for example because the year does not fit in tm, the default
    // TLocalZoneInfo is returned and no error is raised.
    return Info;
  }
};

// Null stands for the system clock or zone. The pointers are not owned, so an installed object
// must stay alive for as long as it can be used.
std::atomic<const TTesselClock*> GClock{nullptr};
std::atomic<const TLocalTimeZone*> GZone{nullptr};

// --- Formatting ------------------------------------------------------------------------------

bool StartsAt(UStringView AText, std::size_t APos, UStringView AWord) {
  return AText.size() - APos >= AWord.size() && SameText(AText.substr(APos, AWord.size()), AWord);
}

// Decodes the value once, then walks the format and appends to one result. It keeps a reference to
// the settings, which must outlive it.
class TDateTimeFormatter {
public:
  TDateTimeFormatter(TDateTime AValue, const TFormatSettings& ASettings) : FSettings(ASettings) {
    TParts Parts;
    if (!Split(AValue, Parts)) {
      RaiseInvalidValue(AValue);
    }
    int Y = 0, M = 0, D = 0;
    CivilFromDays(Parts.Day - UnixDeltaDays, Y, M, D);
    FYear = Y;
    FMonth = M;
    FDay = D;
    // Day 0 was a Saturday, so (0 + 6) mod 7 + 1 = 7 and Sunday is 1. FloorMod keeps this right
    // for negative days.
    FDayOfWeek = static_cast<int>(FloorMod(Parts.Day + 6, 7)) + 1;
    FHour = static_cast<int>(Parts.TimeOfDay / 3600000);
    FMinute = static_cast<int>(Parts.TimeOfDay / 60000 % 60);
    FSecond = static_cast<int>(Parts.TimeOfDay / 1000 % 60);
    FMilliSecond = static_cast<int>(Parts.TimeOfDay % 1000);
  }

  // Good for one call per object, because the result is moved out. An empty format means "C", date
  // and time in the settings' formats.
  UString Run(UStringView AFormat) {
    Append(AFormat.empty() ? UStringView(u"C") : AFormat);
    return std::move(FResult);
  }

private:
  // Pads with leading zeros but never cuts: 5 with two digits gives 05, and 2024 with one digit
  // stays 2024.
  void Number(int AValue, int ADigits) {
    UString Digits = IntToStr(AValue);
    while (static_cast<int>(Digits.size()) < ADigits) {
      Digits.insert(Digits.begin(), u'0');
    }
    FResult += Digits;
  }

  // Nested formats (a date format inside "c" and so on) go two levels deep at most,
  // so a format that names itself cannot recurse for ever.
  void Append(UStringView F) {
    // The outermost format counts as one of the two levels. When "c" runs the short date format, a
    // "ddddd" inside that format is at the third level and adds nothing.
    if (FLevel >= 2) {
      return;
    }
    ++FLevel;
    char16_t LastToken = u' ';
    // Belongs to this level alone, so a marker in a nested time format does not change the hours
    // of the format around it.
    bool Use12HourClock = false;
    std::size_t I = 0;
    const std::size_t N = F.size();
    while (I < N) {
      const char16_t Starter = F[I++];
      char16_t Token = AsciiUpper(Starter);
      if (Token >= u'A' && Token <= u'Z') {
        // "m" right after an hour means minutes.
        if (Token == u'M' && LastToken == u'H') {
          Token = u'N';
        }
        // Only letters are remembered, so a separator or quoted text between "h" and "m" does not
        // break the link: in "h:mm" the "mm" is minutes. After that the last token is N, so a
        // further "m" means the month.
        LastToken = Token;
      }
      // Consumes the rest of a run of the same character. It compares with Starter and not with
      // Token, so a change of case ends the run: "Mm" is two tokens of length one.
      auto GetCount = [&] {
        int Count = 1;
        while (I < N && F[I] == Starter) {
          ++I;
          ++Count;
        }
        return Count;
      };
      switch (Token) {
      case u'Y': {
        const int Count = GetCount();
        if (Count <= 2) {
          Number(FYear % 100, 2);
        } else {
          Number(FYear, 4);
        }
        break;
      }
      case u'M': {
        const int Count = GetCount();
        if (Count <= 2) {
          Number(FMonth, Count);
        } else if (Count == 3) {
          FResult += FSettings.ShortMonthNames[static_cast<std::size_t>(FMonth - 1)];
        } else {
          FResult += FSettings.LongMonthNames[static_cast<std::size_t>(FMonth - 1)];
        }
        break;
      }
      case u'D': {
        const int Count = GetCount();
        switch (Count) {
        case 1:
        case 2:
          Number(FDay, Count);
          break;
        case 3:
          FResult += FSettings.ShortDayNames[static_cast<std::size_t>(FDayOfWeek - 1)];
          break;
        case 4:
          FResult += FSettings.LongDayNames[static_cast<std::size_t>(FDayOfWeek - 1)];
          break;
        case 5:
          Append(FSettings.ShortDateFormat);
          break;
        default:
          Append(FSettings.LongDateFormat);
          break;
        }
        break;
      }
      case u'H': {
        const int Count = GetCount();
        // A 12-hour marker later in the format (before the next hour) switches the clock.
        bool BetweenQuotes = false;
        // The hour is written before its marker is reached, so the rest of the format is searched
        // first. The first unquoted "a" ends the search whether or not it starts a marker. A
        // marker that stood earlier has already set the flag.
        for (std::size_t P = I; P < N; ++P) {
          const char16_t C = F[P];
          if ((C == u'A' || C == u'a') && !BetweenQuotes) {
            if (StartsAt(F, P, u"AM/PM") || StartsAt(F, P, u"A/P") || StartsAt(F, P, u"AMPM")) {
              Use12HourClock = true;
            }
            break;
          }
          if (C == u'H' || C == u'h') {
            break;
          }
          if (C == u'\'' || C == u'"') {
            BetweenQuotes = !BetweenQuotes;
          }
        }
        int Hour = FHour;
        if (Use12HourClock) {
          // On the 12-hour clock midnight is 12, noon stays 12 and 13 becomes 1.
          if (Hour == 0) {
            Hour = 12;
          } else if (Hour > 12) {
            Hour -= 12;
          }
        }
        Number(Hour, Count > 2 ? 2 : Count);
        break;
      }
      case u'N': {
        const int Count = GetCount();
        Number(FMinute, Count > 2 ? 2 : Count);
        break;
      }
      case u'S': {
        const int Count = GetCount();
        Number(FSecond, Count > 2 ? 2 : Count);
        break;
      }
      case u'T': {
        const int Count = GetCount();
        Append(Count == 1 ? FSettings.ShortTimeFormat : FSettings.LongTimeFormat);
        break;
      }
      case u'Z': {
        const int Count = GetCount();
        // One or two letters give the bare number and three or more pad it: 7 ms is written as 7
        // or as 007.
        Number(FMilliSecond, Count <= 2 ? 1 : 3);
        break;
      }
      case u'A': {
        const std::size_t P = I - 1;
        if (StartsAt(F, P, u"AM/PM")) {
          // The text is copied out of the format, so its case is kept: "am/pm" gives "pm" and
          // "AM/PM" gives "PM". AMPM below takes the strings of the settings instead.
          FResult += F.substr(FHour >= 12 ? P + 3 : P, 2);
          I = P + 5;
          Use12HourClock = true;
        } else if (StartsAt(F, P, u"A/P")) {
          FResult += F[FHour >= 12 ? P + 2 : P];
          I = P + 3;
          Use12HourClock = true;
        } else if (StartsAt(F, P, u"AMPM")) {
          FResult += FHour < 12 ? FSettings.TimeAMString : FSettings.TimePMString;
          I = P + 4;
          Use12HourClock = true;
        } else if (StartsAt(F, P, u"AAAA")) {
          FResult += FSettings.LongDayNames[static_cast<std::size_t>(FDayOfWeek - 1)];
          I = P + 4;
        } else if (StartsAt(F, P, u"AAA")) {
          FResult += FSettings.ShortDayNames[static_cast<std::size_t>(FDayOfWeek - 1)];
          I = P + 3;
        } else {
          FResult += Starter;
        }
        break;
      }
      case u'C': {
        // Only moves past the run: "ccc" writes the date and time once.
        GetCount();
        Append(FSettings.ShortDateFormat);
        // At exact midnight the time is left out, so such a value shows as a date alone.
        if (FHour != 0 || FMinute != 0 || FSecond != 0 || FMilliSecond != 0) {
          FResult += u' ';
          Append(FSettings.LongTimeFormat);
        }
        break;
      }
      case u'/':
        if (FSettings.DateSeparator != 0) {
          FResult += FSettings.DateSeparator;
        }
        break;
      case u':':
        if (FSettings.TimeSeparator != 0) {
          FResult += FSettings.TimeSeparator;
        }
        break;
      case u'\'':
      case u'"': {
        // Quoted text is copied as it is up to the same kind of quote, so the other kind can stand
        // inside it. Without a closing quote the rest of the format is taken.
        const std::size_t Start = I;
        while (I < N && F[I] != Starter) {
          ++I;
        }
        FResult += F.substr(Start, I - Start);
        if (I < N) {
          ++I;
        }
        break;
      }
      default:
        FResult += Starter;
        break;
      }
    }
    --FLevel;
  }

  const TFormatSettings& FSettings;
  UString FResult;
  int FLevel = 0;
  int FYear = 0, FMonth = 0, FDay = 0, FDayOfWeek = 0;
  int FHour = 0, FMinute = 0, FSecond = 0, FMilliSecond = 0;
};

// --- Parsing ---------------------------------------------------------------------------------

class TDateTimeScanner {
public:
  TDateTimeScanner(UStringView AText, const TFormatSettings& ASettings)
      : FText(AText), FSettings(ASettings) {}

  bool AtEnd() const { return FPos >= FText.size(); }

  // Reads two or three numbers in the order of the short date format. Text may remain afterwards,
  // and callers must check AtEnd or scan a time next.
  bool ScanDate(TDateTime& ADate) {
    int N1 = 0, N2 = 0, N3 = 0;
    int L1 = 0, L3 = 0;
    int L2 = 0;
    if (!(ScanNumber(N1, L1) && ScanChar(FSettings.DateSeparator) && ScanNumber(N2, L2))) {
      return false;
    }
    int Y = 0, M = 0, D = 0;
    const TDateOrder Order = GetDateOrder(FSettings.ShortDateFormat);
    if (ScanChar(FSettings.DateSeparator)) {
      if (!ScanNumber(N3, L3)) {
        return false;
      }
      int YearLen = 0;
      switch (Order) {
      case TDateOrder::MDY:
        Y = N3, YearLen = L3, M = N1, D = N2;
        break;
      case TDateOrder::DMY:
        Y = N3, YearLen = L3, M = N2, D = N1;
        break;
      case TDateOrder::YMD:
        Y = N1, YearLen = L1, M = N2, D = N3;
        break;
      }
      // YearLen counts the digits as typed, so 30 is placed in a century while 0030 means the year
      // 30.
      if (YearLen <= 2) {
        // The century window: a two-digit year lies in the window of years ending
        // this many years before the current one.
        const int Window = FSettings.TwoDigitYearCenturyWindow;
        const int CenturyBase = CurrentYear() - Window;
        // With a window of 50 and the current year 2024 the base is 1974. 80 becomes 1980; 30
        // becomes 1930, lies below the base and moves to 2030. A window of 0 keeps the current
        // century.
        Y += CenturyBase / 100 * 100;
        if (Window > 0 && Y < CenturyBase) {
          Y += 100;
        }
      }
    } else {
      // Without a third number the year is the current one, and the order only decides which
      // number is the day.
      Y = CurrentYear();
      if (Order == TDateOrder::DMY) {
        D = N1, M = N2;
      } else {
        M = N1, D = N2;
      }
    }
    // One separator after the last number is accepted, as in "1.5.2024." where the separator is a
    // dot. The blanks are skipped so that AtEnd holds for text with trailing spaces.
    ScanChar(FSettings.DateSeparator);
    ScanBlanks();
    return TryEncodeDate(Y, M, D, ADate);
  }

  // Accepts the AM or PM marker before the hour or after the numbers, but looks for the second
  // only if there was no first. Minutes, seconds and milliseconds may be missing and count as 0,
  // so "9" alone is 09:00.
  bool ScanTime(TDateTime& ATime) {
    int BaseHour = -1;
    if (ScanString(FSettings.TimeAMString) || ScanString(u"AM")) {
      BaseHour = 0;
    } else if (ScanString(FSettings.TimePMString) || ScanString(u"PM")) {
      BaseHour = 12;
    }
    if (BaseHour >= 0) {
      ScanBlanks();
    }
    int Hour = 0, Minute = 0, Second = 0, MilliSecond = 0, Junk = 0;
    if (!ScanNumber(Hour, Junk)) {
      return false;
    }
    if (ScanChar(FSettings.TimeSeparator)) {
      if (!ScanNumber(Minute, Junk)) {
        return false;
      }
      if (ScanChar(FSettings.TimeSeparator)) {
        if (!ScanNumber(Second, Junk)) {
          return false;
        }
        // The digits are taken as a number of milliseconds and not as a fraction: .5 is 5 ms and
        // .500 is 500 ms.
        if (ScanChar(FSettings.DecimalSeparator) && !ScanNumber(MilliSecond, Junk)) {
          return false;
        }
      }
    }
    if (BaseHour < 0) {
      if (ScanString(FSettings.TimeAMString) || ScanString(u"AM")) {
        BaseHour = 0;
      } else if (ScanString(FSettings.TimePMString) || ScanString(u"PM")) {
        BaseHour = 12;
      }
    }
    if (BaseHour >= 0) {
      // With a marker only 1 to 12 are valid. 12 turns into 0 before the base is added, so 12 AM
      // is 0, 12 PM is 12 and 1 PM is 13.
      if (Hour == 0 || Hour > 12) {
        return false;
      }
      if (Hour == 12) {
        Hour = 0;
      }
      Hour += BaseHour;
    }
    ScanBlanks();
    return TryEncodeTime(Hour, Minute, Second, MilliSecond, ATime);
  }

private:
  enum class TDateOrder { MDY, DMY, YMD };

  // The first of the letters d, m and y in the short date format decides the order.
  static TDateOrder GetDateOrder(UStringView AFormat) {
    for (const char16_t C : AFormat) {
      switch (AsciiUpper(C)) {
      // An "e" in the format counts as a year, just like "y".
      case u'E':
      case u'Y':
        return TDateOrder::YMD;
      case u'M':
        return TDateOrder::MDY;
      case u'D':
        return TDateOrder::DMY;
      default:
        break;
      }
    }
    return TDateOrder::MDY;
  }

  void ScanBlanks() {
    while (FPos < FText.size() && FText[FPos] == u' ') {
      ++FPos;
    }
  }

  // At most four digits are taken (the value stops growing from 1000 on); what
  // is left then makes the text fail, since nothing may follow.
  bool ScanNumber(int& ANumber, int& ACharCount) {
    ScanBlanks();
    std::size_t I = FPos;
    int Value = 0;
    // Stopping at 1000 keeps Value at 9999 or less, so it cannot overflow however long the run of
    // digits is.
    while (I < FText.size() && FText[I] >= u'0' && FText[I] <= u'9' && Value < 1000) {
      Value = Value * 10 + (FText[I] - u'0');
      ++I;
    }
    if (I == FPos) {
      return false;
    }
    ACharCount = static_cast<int>(I - FPos);
    FPos = I;
    ANumber = Value;
    return true;
  }

  bool ScanChar(char16_t AChar) {
    ScanBlanks();
    if (FPos < FText.size() && FText[FPos] == AChar) {
      ++FPos;
      return true;
    }
    return false;
  }

  bool ScanString(UStringView ASymbol) {
    // An empty marker would pass the length test at any position, so it must not count as found.
    if (ASymbol.empty()) {
      return false;
    }
    ScanBlanks();
    if (StartsAt(FText, FPos, ASymbol)) {
      FPos += ASymbol.size();
      return true;
    }
    return false;
  }

  UStringView FText;
  const TFormatSettings& FSettings;
  std::size_t FPos = 0;
};

} // namespace

// --- The time line ------------------------------------------------------------------------

bool TryDateTimeToMSecs(TDateTime AValue, std::int64_t& AMSecs) {
  // NaN has to be caught here, because it would slip through the comparison below and its cast to
  // an integer is undefined.
  if (!std::isfinite(AValue)) {
    return false;
  }
  const double Scaled = AValue * static_cast<double>(MSecsPerDay);
  // Keeps the value well inside the 64-bit range, since casting a larger double to an integer is
  // undefined.
  if (std::fabs(Scaled) > 1e18) {
    return false;
  }
  const auto Rounded = static_cast<std::int64_t>(std::nearbyint(Scaled));
  const std::int64_t Day = Rounded / MSecsPerDay;
  const std::int64_t TimeOfDay = (Rounded < 0 ? -Rounded : Rounded) % MSecsPerDay;
  const std::int64_t M = Day * MSecsPerDay + TimeOfDay;
  if (M < MinMSecs || M > MaxMSecs) {
    return false;
  }
  AMSecs = M;
  return true;
}

std::int64_t DateTimeToMSecs(TDateTime AValue) {
  std::int64_t M = 0;
  if (!TryDateTimeToMSecs(AValue, M)) {
    RaiseInvalidValue(AValue);
  }
  return M;
}

// The inverse of TryDateTimeToMSecs: it restores the form in which the fraction of a negative
// value points away from zero. -64800000 is day -1 plus 21600000, becomes -108000000 and gives
// -1.25.
bool TryMSecsToDateTime(std::int64_t AMSecs, TDateTime& AValue) {
  if (AMSecs < MinMSecs || AMSecs > MaxMSecs) {
    return false;
  }
  const std::int64_t Day = FloorDiv(AMSecs, MSecsPerDay);
  const std::int64_t TimeOfDay = AMSecs - Day * MSecsPerDay;
  std::int64_t Temp = Day * MSecsPerDay;
  Temp = Temp >= 0 ? Temp + TimeOfDay : Temp - TimeOfDay;
  AValue = static_cast<double>(Temp) / static_cast<double>(MSecsPerDay);
  return true;
}

TDateTime MSecsToDateTime(std::int64_t AMSecs) {
  TDateTime Value = 0;
  if (!TryMSecsToDateTime(AMSecs, Value)) {
    throw EConvertError(SInvalidDateTimeFloat,
                        {FloatToStr(static_cast<double>(AMSecs) / MSecsPerDay)});
  }
  return Value;
}

// --- Calendar ----------------------------------------------------------------------------------

bool IsLeapYear(int AYear) {
  return AYear % 4 == 0 && (AYear % 100 != 0 || AYear % 400 == 0);
}

int DaysInMonth(int AYear, int AMonth) {
  static constexpr int Days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // A bad month gives 0 days, so no day number fits in it.
  if (AMonth < 1 || AMonth > 12) {
    return 0;
  }
  return Days[AMonth - 1] + (AMonth == 2 && IsLeapYear(AYear) ? 1 : 0);
}

bool TryEncodeDate(int AYear, int AMonth, int ADay, TDateTime& ADate) {
  // The checks must come before the casts to unsigned below, where a negative month or day would
  // turn into a huge number. 1900-02-29 fails here, as 1900 is not a leap year.
  if (AYear < 1 || AYear > 9999 || AMonth < 1 || AMonth > 12 || ADay < 1 ||
      ADay > DaysInMonth(AYear, AMonth)) {
    return false;
  }
  ADate = static_cast<double>(
      DaysFromCivil(AYear, static_cast<unsigned>(AMonth), static_cast<unsigned>(ADay)) +
      UnixDeltaDays);
  return true;
}

TDateTime EncodeDate(int AYear, int AMonth, int ADay) {
  TDateTime Value = 0;
  if (!TryEncodeDate(AYear, AMonth, ADay, Value)) {
    RaiseDateEncode();
  }
  return Value;
}

bool TryEncodeTime(int AHour, int AMinute, int ASecond, int AMilliSecond, TDateTime& ATime) {
  if (AHour >= 0 && AHour < 24 && AMinute >= 0 && AMinute < 60 && ASecond >= 0 && ASecond < 60 &&
      AMilliSecond >= 0 && AMilliSecond < 1000) {
    const std::int64_t M = AHour * 3600000LL + AMinute * 60000LL + ASecond * 1000LL + AMilliSecond;
    ATime = static_cast<double>(M) / static_cast<double>(MSecsPerDay);
    return true;
  }
  // 24:00 exactly is accepted and gives 1.0, a whole day. JoinDateTime depends on this value.
  if (AHour == 24 && AMinute == 0 && ASecond == 0 && AMilliSecond == 0) {
    ATime = 1.0;
    return true;
  }
  return false;
}

TDateTime EncodeTime(int AHour, int AMinute, int ASecond, int AMilliSecond) {
  TDateTime Value = 0;
  if (!TryEncodeTime(AHour, AMinute, ASecond, AMilliSecond, Value)) {
    throw EConvertError(STimeEncodeError);
  }
  return Value;
}

// ADate must be a whole day number. Before day 0 the time is subtracted, so day -1 at 06:00 is
// -1.25; adding would give -0.75, which reads as 18:00 on day 0.
TDateTime JoinDateTime(TDateTime ADate, TDateTime ATime) {
  if (ATime >= 1.0) {
    return ADate + 1.0; // 24:00 is the start of the next day, before 1899-12-30 too
  }
  return ADate >= 0 ? ADate + ATime : ADate - ATime;
}

bool TryEncodeDateTime(int AYear, int AMonth, int ADay, int AHour, int AMinute, int ASecond,
                       int AMilliSecond, TDateTime& AValue) {
  TDateTime D = 0, T = 0;
  if (!TryEncodeDate(AYear, AMonth, ADay, D) ||
      !TryEncodeTime(AHour, AMinute, ASecond, AMilliSecond, T)) {
    return false;
  }
  const TDateTime Value = JoinDateTime(D, T);
  std::int64_t M = 0;
  if (!TryDateTimeToMSecs(Value, M)) {
    return false; // 24:00 of 9999-12-31
  }
  AValue = Value;
  return true;
}

TDateTime EncodeDateTime(int AYear, int AMonth, int ADay, int AHour, int AMinute, int ASecond,
                         int AMilliSecond) {
  TDateTime D = 0, T = 0;
  // Date and time are tried separately first so that the error names the part that is wrong. The
  // combined call can then fail only for 24:00 on the last valid day.
  if (!TryEncodeDate(AYear, AMonth, ADay, D)) {
    RaiseDateEncode();
  }
  if (!TryEncodeTime(AHour, AMinute, ASecond, AMilliSecond, T)) {
    throw EConvertError(STimeEncodeError);
  }
  TDateTime Value = 0;
  if (!TryEncodeDateTime(AYear, AMonth, ADay, AHour, AMinute, ASecond, AMilliSecond, Value)) {
    RaiseDateEncode();
  }
  return Value;
}

bool DecodeDateFully(TDateTime AValue, std::uint16_t& AYear, std::uint16_t& AMonth,
                     std::uint16_t& ADay, std::uint16_t& ADayOfWeek) {
  TParts Parts;
  if (!Split(AValue, Parts)) {
    // Zeros mark a value that cannot be decoded. They cannot be mistaken for a result, since year,
    // month, day and weekday all start at 1.
    AYear = AMonth = ADay = ADayOfWeek = 0;
    return false;
  }
  int Y = 0, M = 0, D = 0;
  CivilFromDays(Parts.Day - UnixDeltaDays, Y, M, D);
  AYear = static_cast<std::uint16_t>(Y);
  AMonth = static_cast<std::uint16_t>(M);
  ADay = static_cast<std::uint16_t>(D);
  ADayOfWeek = static_cast<std::uint16_t>(FloorMod(Parts.Day + 6, 7) + 1);
  return true;
}

void DecodeDate(TDateTime AValue, std::uint16_t& AYear, std::uint16_t& AMonth,
                std::uint16_t& ADay) {
  std::uint16_t DayOfWeek = 0;
  DecodeDateFully(AValue, AYear, AMonth, ADay, DayOfWeek);
}

void DecodeTime(TDateTime AValue, std::uint16_t& AHour, std::uint16_t& AMinute,
                std::uint16_t& ASecond, std::uint16_t& AMilliSecond) {
  TParts Parts;
  if (!Split(AValue, Parts)) {
    AHour = AMinute = ASecond = AMilliSecond = 0;
    return;
  }
  AHour = static_cast<std::uint16_t>(Parts.TimeOfDay / 3600000);
  AMinute = static_cast<std::uint16_t>(Parts.TimeOfDay / 60000 % 60);
  ASecond = static_cast<std::uint16_t>(Parts.TimeOfDay / 1000 % 60);
  AMilliSecond = static_cast<std::uint16_t>(Parts.TimeOfDay % 1000);
}

void DecodeDateTime(TDateTime AValue, std::uint16_t& AYear, std::uint16_t& AMonth,
                    std::uint16_t& ADay, std::uint16_t& AHour, std::uint16_t& AMinute,
                    std::uint16_t& ASecond, std::uint16_t& AMilliSecond) {
  DecodeDate(AValue, AYear, AMonth, ADay);
  DecodeTime(AValue, AHour, AMinute, ASecond, AMilliSecond);
}

// Gives 1 for Sunday to 7 for Saturday, and 0 for a value out of range.
int DayOfWeek(TDateTime AValue) {
  TParts Parts;
  if (!Split(AValue, Parts)) {
    return 0;
  }
  return static_cast<int>(FloorMod(Parts.Day + 6, 7)) + 1;
}

// Moves by calendar months and keeps the time of day. A day that the new month lacks becomes its
// last day, so 31 January 2024 plus one month is 29 February, and going back one month gives 29
// January.
TDateTime IncMonth(TDateTime AValue, std::int64_t ANumberOfMonths) {
  TParts Parts;
  if (!Split(AValue, Parts)) {
    RaiseInvalidValue(AValue);
  }
  // The whole range spans fewer than 120000 months.
  if (ANumberOfMonths > 120000 || ANumberOfMonths < -120000) {
    RaiseDateEncode();
  }
  int Y = 0, M = 0, D = 0;
  CivilFromDays(Parts.Day - UnixDeltaDays, Y, M, D);
  // Months are counted from 0 for the division. January 2024 less one month is 24287, which is
  // 2023 * 12 + 11, December 2023.
  const std::int64_t Months = static_cast<std::int64_t>(Y) * 12 + (M - 1) + ANumberOfMonths;
  const auto NewYear = static_cast<int>(FloorDiv(Months, 12));
  const auto NewMonth = static_cast<int>(FloorMod(Months, 12)) + 1;
  const int LastOfMonth = DaysInMonth(NewYear, NewMonth);
  TDateTime NewDate = 0;
  if (!TryEncodeDate(NewYear, NewMonth, D > LastOfMonth ? LastOfMonth : D, NewDate)) {
    RaiseDateEncode();
  }
  // The sum is made in milliseconds, where adding the time of day is right for negative days as
  // well.
  return MSecsToDateTime(static_cast<std::int64_t>(NewDate) * MSecsPerDay + Parts.TimeOfDay);
}

TDateTime IncMilliSecond(TDateTime AValue, std::int64_t ANumberOfMilliSeconds) {
  const std::int64_t M = DateTimeToMSecs(AValue);
  std::int64_t Sum = 0;
  // An extreme count must not overflow before the range check in MSecsToDateTime can see it. The
  // builtin is one of GCC and Clang.
  if (__builtin_add_overflow(M, ANumberOfMilliSeconds, &Sum)) {
    RaiseDateEncode();
  }
  return MSecsToDateTime(Sum);
}

// --- Unix time ------------------------------------------------------------------------------

std::int64_t DateTimeToUnix(TDateTime AValue) {
  // Milliseconds are dropped by a division that cuts towards zero, so half a second before 1970
  // also gives 0.
  return (DateTimeToMSecs(AValue) - UnixDeltaMSecs) / 1000;
}

TDateTime UnixToDateTime(std::int64_t ASeconds) {
  // Anything beyond a billion days away is outside the range anyway.
  constexpr std::int64_t Limit = 1000000000LL * SecsPerDay;
  // Checked before the multiplication by 1000, which could otherwise overflow. At the limit the
  // product is about 8.64e16, and MSecsToDateTime then does the exact range check.
  if (ASeconds > Limit || ASeconds < -Limit) {
    throw EConvertError(SInvalidDateTimeFloat, {IntToStr(ASeconds)});
  }
  return MSecsToDateTime(ASeconds * 1000 + UnixDeltaMSecs);
}

// --- System time and file time ---------------------------------------------------------------

void DateTimeToSystemTime(TDateTime AValue, TSystemTime& ASystemTime) {
  ASystemTime = TSystemTime{};
  std::uint16_t DayOfWeek = 0;
  if (!DecodeDateFully(AValue, ASystemTime.wYear, ASystemTime.wMonth, ASystemTime.wDay,
                       DayOfWeek)) {
    return;
  }
  // TSystemTime counts weekdays from 0 for Sunday, one less than DecodeDateFully does.
  ASystemTime.wDayOfWeek = static_cast<std::uint16_t>(DayOfWeek - 1);
  DecodeTime(AValue, ASystemTime.wHour, ASystemTime.wMinute, ASystemTime.wSecond,
             ASystemTime.wMilliseconds);
}

TSystemTime DateTimeToSystemTime(TDateTime AValue) {
  TSystemTime Result;
  DateTimeToSystemTime(AValue, Result);
  return Result;
}

// The weekday field is not read. Invalid fields throw from EncodeDateTime.
TDateTime SystemTimeToDateTime(const TSystemTime& ASystemTime) {
  return EncodeDateTime(ASystemTime.wYear, ASystemTime.wMonth, ASystemTime.wDay, ASystemTime.wHour,
                        ASystemTime.wMinute, ASystemTime.wSecond, ASystemTime.wMilliseconds);
}

// Works on day numbers directly and not through a TDateTime, because file times reach years beyond
// 9999. Ticks below a millisecond are dropped.
bool FileTimeToSystemTime(const TFileTime& AFileTime, TSystemTime& ASystemTime) {
  if (AFileTime.Ticks > MaxFileTimeTicks) {
    return false;
  }
  const auto MSecs = static_cast<std::int64_t>(AFileTime.Ticks / TicksPerMSec);
  // FileTimeEpochDay is the day number of 1601-01-01, which is -109205, so adding it moves the
  // count to the 1899-12-30 base.
  const std::int64_t Day = MSecs / MSecsPerDay + FileTimeEpochDay;
  const std::int64_t TimeOfDay = MSecs % MSecsPerDay;
  int Y = 0, M = 0, D = 0;
  CivilFromDays(Day - UnixDeltaDays, Y, M, D);
  ASystemTime.wYear = static_cast<std::uint16_t>(Y);
  ASystemTime.wMonth = static_cast<std::uint16_t>(M);
  ASystemTime.wDay = static_cast<std::uint16_t>(D);
  ASystemTime.wDayOfWeek = static_cast<std::uint16_t>(FloorMod(Day + 6, 7));
  ASystemTime.wHour = static_cast<std::uint16_t>(TimeOfDay / 3600000);
  ASystemTime.wMinute = static_cast<std::uint16_t>(TimeOfDay / 60000 % 60);
  ASystemTime.wSecond = static_cast<std::uint16_t>(TimeOfDay / 1000 % 60);
  ASystemTime.wMilliseconds = static_cast<std::uint16_t>(TimeOfDay % 1000);
  return true;
}

bool SystemTimeToFileTime(const TSystemTime& ASystemTime, TFileTime& AFileTime) {
  const TSystemTime& S = ASystemTime;
  // The year limits keep the result between 0 and the largest signed tick count, which is reached
  // during the year 30828.
  if (S.wYear < 1601 || S.wYear > 30827 || S.wMonth < 1 || S.wMonth > 12 || S.wDay < 1 ||
      S.wDay > DaysInMonth(S.wYear, S.wMonth) || S.wHour > 23 || S.wMinute > 59 || S.wSecond > 59 ||
      S.wMilliseconds > 999) {
    return false;
  }
  const std::int64_t Days =
      DaysFromCivil(S.wYear, S.wMonth, S.wDay) + UnixDeltaDays - FileTimeEpochDay;
  const std::int64_t MSecs = Days * MSecsPerDay + S.wHour * 3600000LL + S.wMinute * 60000LL +
                             S.wSecond * 1000LL + S.wMilliseconds;
  AFileTime.Ticks = static_cast<std::uint64_t>(MSecs) * TicksPerMSec;
  return true;
}

namespace {

constexpr std::int64_t TicksPerSecond = 10000000;
// Seconds from 1601-01-01 to 1970-01-01.
constexpr std::int64_t FileTimeUnixDeltaSecs = (UnixDeltaDays - FileTimeEpochDay) * SecsPerDay;

// Expects ticks that leave room for the offset, which both callers check. The result is negative
// for a moment just after 1601-01-01 with an offset west of UTC, and that cannot be stored.
bool ShiftFileTime(const TFileTime& AFrom, std::int64_t AOffsetSeconds, TFileTime& ATo) {
  const auto Ticks = static_cast<std::int64_t>(AFrom.Ticks);
  const std::int64_t Shifted = Ticks + AOffsetSeconds * TicksPerSecond;
  if (Shifted < 0) {
    return false;
  }
  ATo.Ticks = static_cast<std::uint64_t>(Shifted);
  return true;
}

} // namespace

// Uses the offset in force at the file time itself, not the present one, so a summer time is
// shifted by the summer offset even in winter.
bool FileTimeToLocalFileTime(const TFileTime& AFileTime, TFileTime& ALocalFileTime) {
  // Room for the largest offset keeps the shift from overflowing.
  if (AFileTime.Ticks > MaxFileTimeTicks - 2 * SecsPerDay * TicksPerSecond) {
    return false;
  }
  const std::int64_t UtcSeconds =
      static_cast<std::int64_t>(AFileTime.Ticks) / TicksPerSecond - FileTimeUnixDeltaSecs;
  return ShiftFileTime(AFileTime, LocalTimeZone().ZoneAt(UtcSeconds).UtcOffsetSeconds,
                       ALocalFileTime);
}

bool LocalFileTimeToFileTime(const TFileTime& ALocalFileTime, TFileTime& AFileTime) {
  if (ALocalFileTime.Ticks > MaxFileTimeTicks - 2 * SecsPerDay * TicksPerSecond) {
    return false;
  }
  const std::int64_t LocalSeconds =
      static_cast<std::int64_t>(ALocalFileTime.Ticks) / TicksPerSecond - FileTimeUnixDeltaSecs;
  std::int32_t Offset = 0;
  // A local time skipped by a clock change has no UTC equivalent and fails. One that occurs twice
  // is taken as standard time.
  if (!ResolveLocalOffset(LocalSeconds, Offset)) {
    return false;
  }
  return ShiftFileTime(ALocalFileTime, -static_cast<std::int64_t>(Offset), AFileTime);
}

// --- Clock and zone ---------------------------------------------------------------------------

const TTesselClock& SystemClock() {
  // Created on first use and shared. C++ makes the initialisation of a local static run once even
  // with several threads.
  static const TSystemClock Clock;
  return Clock;
}

const TLocalTimeZone& SystemTimeZone() {
  static const TSystemTimeZone Zone;
  return Zone;
}

// Null brings back the system clock. The caller keeps ownership.
void SetClock(const TTesselClock* AClock) {
  GClock.store(AClock);
}
void SetLocalTimeZone(const TLocalTimeZone* AZone) {
  GZone.store(AZone);
}

const TTesselClock& Clock() {
  // Loaded once into a local, so the test and the use see the same pointer even if another thread
  // replaces it in between.
  const TTesselClock* C = GClock.load();
  return C != nullptr ? *C : SystemClock();
}

const TLocalTimeZone& LocalTimeZone() {
  const TLocalTimeZone* Z = GZone.load();
  return Z != nullptr ? *Z : SystemTimeZone();
}

TDateTime UtcNow() {
  return MSecsToDateTime(Clock().UtcMilliseconds() + UnixDeltaMSecs);
}

TDateTime Now() {
  const std::int64_t Utc = Clock().UtcMilliseconds();
  // The zone takes whole UTC seconds. Flooring puts times before 1970 in the second they belong
  // to.
  const std::int32_t Offset = LocalTimeZone().ZoneAt(FloorDiv(Utc, 1000)).UtcOffsetSeconds;
  return MSecsToDateTime(Utc + Offset * 1000LL + UnixDeltaMSecs);
}

// Date and Time each read the clock, so calling one after the other can straddle midnight. Take
// both parts from a single Now() if they must match.
TDateTime Date() {
  TParts Parts;
  Split(Now(), Parts);
  return static_cast<double>(Parts.Day);
}

TDateTime Time() {
  TParts Parts;
  Split(Now(), Parts);
  return static_cast<double>(Parts.TimeOfDay) / static_cast<double>(MSecsPerDay);
}

// The year in local time. The scanner uses it too, so an installed clock or zone also affects how
// short dates are read.
int CurrentYear() {
  std::uint16_t Y = 0, M = 0, D = 0;
  DecodeDate(Date(), Y, M, D);
  return Y;
}

TDateTime UtcToLocal(TDateTime AUtc) {
  const std::int64_t M = DateTimeToMSecs(AUtc);
  const std::int32_t Offset =
      LocalTimeZone().ZoneAt(FloorDiv(M - UnixDeltaMSecs, 1000)).UtcOffsetSeconds;
  return MSecsToDateTime(M + Offset * 1000LL);
}

// False for a value out of range, a skipped local time or a result beyond the date limits. In a
// repeated hour standard time is assumed, so UtcToLocal followed by this call may not return the
// starting value.
bool TryLocalToUtc(TDateTime ALocal, TDateTime& AUtc) {
  std::int64_t M = 0;
  std::int32_t Offset = 0;
  if (!TryDateTimeToMSecs(ALocal, M) ||
      !ResolveLocalOffset(FloorDiv(M - UnixDeltaMSecs, 1000), Offset)) {
    return false;
  }
  return TryMSecsToDateTime(M - Offset * 1000LL, AUtc);
}

int LocalUtcOffsetMinutes(TDateTime ALocal) {
  const std::int64_t M = DateTimeToMSecs(ALocal);
  std::int32_t Offset = 0;
  if (!ResolveLocalOffset(FloorDiv(M - UnixDeltaMSecs, 1000), Offset)) {
    // A skipped local time has no offset, so it raises its own exception type. A value out of
    // range has already thrown in DateTimeToMSecs.
    throw ELocalTimeInvalid(SLocalTimeInvalid, {DateTimeToStr(ALocal)});
  }
  return Offset / 60;
}

// --- Texts ---------------------------------------------------------------------------------------

UString FormatDateTime(UStringView AFormat, TDateTime AValue, const TFormatSettings& ASettings) {
  // The formatter throws from its constructor if the value is out of range, before any format text
  // is read.
  return TDateTimeFormatter(AValue, ASettings).Run(AFormat);
}

UString FormatDateTime(UStringView AFormat, TDateTime AValue) {
  return FormatDateTime(AFormat, AValue, DefaultFormatSettings());
}

UString DateToStr(TDateTime AValue, const TFormatSettings& ASettings) {
  return FormatDateTime(ASettings.ShortDateFormat, AValue, ASettings);
}
UString DateToStr(TDateTime AValue) {
  return DateToStr(AValue, DefaultFormatSettings());
}

UString TimeToStr(TDateTime AValue, const TFormatSettings& ASettings) {
  return FormatDateTime(ASettings.LongTimeFormat, AValue, ASettings);
}
UString TimeToStr(TDateTime AValue) {
  return TimeToStr(AValue, DefaultFormatSettings());
}

UString DateTimeToStr(TDateTime AValue, const TFormatSettings& ASettings) {
  // The empty format selects the "C" path in Run, which leaves out the time at midnight.
  return FormatDateTime(UStringView(), AValue, ASettings);
}
UString DateTimeToStr(TDateTime AValue) {
  return DateTimeToStr(AValue, DefaultFormatSettings());
}

bool TryStrToDate(UStringView AText, TDateTime& AValue, const TFormatSettings& ASettings) {
  TDateTimeScanner Scanner(AText, ASettings);
  TDateTime Value = 0;
  // The whole text has to be used up, so "1/2/2024 x" fails. AValue changes only on success.
  if (!Scanner.ScanDate(Value) || !Scanner.AtEnd()) {
    return false;
  }
  AValue = Value;
  return true;
}
bool TryStrToDate(UStringView AText, TDateTime& AValue) {
  return TryStrToDate(AText, AValue, DefaultFormatSettings());
}

bool TryStrToTime(UStringView AText, TDateTime& AValue, const TFormatSettings& ASettings) {
  TDateTimeScanner Scanner(AText, ASettings);
  TDateTime Value = 0;
  if (!Scanner.ScanTime(Value) || !Scanner.AtEnd()) {
    return false;
  }
  AValue = Value;
  return true;
}
bool TryStrToTime(UStringView AText, TDateTime& AValue) {
  return TryStrToTime(AText, AValue, DefaultFormatSettings());
}

bool TryStrToDateTime(UStringView AText, TDateTime& AValue, const TFormatSettings& ASettings) {
  TDateTimeScanner Scanner(AText, ASettings);
  TDateTime D = 0;
  if (Scanner.ScanDate(D)) {
    if (Scanner.AtEnd()) {
      AValue = D;
      return true;
    }
    TDateTime T = 0;
    std::int64_t M = 0;
    // The joined value is checked as well, because 24:00 moves to the next day and on 9999-12-31
    // that leaves the valid range.
    if (Scanner.ScanTime(T) && Scanner.AtEnd() && TryDateTimeToMSecs(JoinDateTime(D, T), M)) {
      AValue = JoinDateTime(D, T);
      return true;
    }
  }
  // Text that is not a date, with or without a time, may still be a time alone, such as "12:30". A
  // new scanner starts from the beginning, as the first one has already moved.
  return TryStrToTime(AText, AValue, ASettings);
}
bool TryStrToDateTime(UStringView AText, TDateTime& AValue) {
  return TryStrToDateTime(AText, AValue, DefaultFormatSettings());
}

TDateTime StrToDate(UStringView AText, const TFormatSettings& ASettings) {
  TDateTime Value = 0;
  if (!TryStrToDate(AText, Value, ASettings)) {
    // The rejected text goes into the message, here and in the two functions below.
    throw EConvertError(SInvalidDate, {AText});
  }
  return Value;
}
TDateTime StrToDate(UStringView AText) {
  return StrToDate(AText, DefaultFormatSettings());
}

TDateTime StrToTime(UStringView AText, const TFormatSettings& ASettings) {
  TDateTime Value = 0;
  if (!TryStrToTime(AText, Value, ASettings)) {
    throw EConvertError(SInvalidTime, {AText});
  }
  return Value;
}
TDateTime StrToTime(UStringView AText) {
  return StrToTime(AText, DefaultFormatSettings());
}

TDateTime StrToDateTime(UStringView AText, const TFormatSettings& ASettings) {
  TDateTime Value = 0;
  if (!TryStrToDateTime(AText, Value, ASettings)) {
    throw EConvertError(SInvalidDateTime, {AText});
  }
  return Value;
}
TDateTime StrToDateTime(UStringView AText) {
  return StrToDateTime(AText, DefaultFormatSettings());
}

} // namespace velora
