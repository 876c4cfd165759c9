// Small value types of the timetable model: days, weeks and half-years with
// their fixed text forms, the GUID text without braces, the web form of a
// code and the markup form of a text. Plain routines without state; any
// thread may call them.
//
// Dates and times are TDateTime values (64-bit floats of days since
// 1899-12-30, the fraction being the time of day), as everywhere else.
#pragma once

#include "foundation/TesselGuid.h"
#include "foundation/TesselSysDates.h"
#include "foundation/TesselText.h"

#include <bit>
#include <cstdint>
#include <initializer_list>

namespace velora {

using TVELDateTime = TDateTime;
// Only the whole days are meaningful.
using TVELDate = TDateTime;
// Only the fraction is meaningful.
using TVELTime = TDateTime;

// A weekday, Monday first; velNoDay for none.
enum class TVELDay : std::uint8_t {
  velNoDay = 0,
  velMonday = 1,
  velTuesday = 2,
  velWednesday = 3,
  velThursday = 4,
  velFriday = 5,
  velSaturday = 6,
  velSunday = 7
};

// A set of weekdays; bit n stands for the day of ordinal n.
class TVELDays {
public:
  constexpr TVELDays() = default;
  constexpr TVELDays(std::initializer_list<TVELDay> ADays) {
    for (const TVELDay D : ADays) {
      Include(D);
    }
  }
  constexpr bool Contains(TVELDay ADay) const noexcept {
    return (FBits >> static_cast<unsigned>(ADay)) & 1u;
  }
  constexpr void Include(TVELDay ADay) noexcept {
    FBits = static_cast<std::uint8_t>(FBits | (1u << static_cast<unsigned>(ADay)));
  }
  constexpr void Exclude(TVELDay ADay) noexcept {
    FBits = static_cast<std::uint8_t>(FBits & ~(1u << static_cast<unsigned>(ADay)));
  }
  constexpr bool IsEmpty() const noexcept { return FBits == 0; }
  constexpr std::uint8_t Bits() const noexcept { return FBits; }
  friend constexpr bool operator==(TVELDays, TVELDays) = default;

private:
  std::uint8_t FBits = 0;
};

// A set of the numbers 1..N in one 64-bit mask: bit n-1 stands for number n.
// Numbers outside 1..N are never members; including them does nothing.
template <int N> class TVELNumberSet {
  static_assert(N >= 1 && N <= 64);

public:
  static constexpr int MaxNumber = N;
  static constexpr std::uint64_t FullMask =
      N == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << N) - 1;

  constexpr TVELNumberSet() = default;
  constexpr TVELNumberSet(std::initializer_list<int> ANumbers) {
    for (const int Number : ANumbers) {
      Include(Number);
    }
  }
  // Bits above N are dropped.
  static constexpr TVELNumberSet FromMask(std::uint64_t AMask) noexcept {
    TVELNumberSet Result;
    Result.FMask = AMask & FullMask;
    return Result;
  }
  static constexpr TVELNumberSet All() noexcept { return FromMask(FullMask); }

  constexpr std::uint64_t Mask() const noexcept { return FMask; }
  constexpr bool Contains(int ANumber) const noexcept {
    return ANumber >= 1 && ANumber <= N && ((FMask >> (ANumber - 1)) & 1u) != 0;
  }
  constexpr void Include(int ANumber) noexcept {
    if (ANumber >= 1 && ANumber <= N) {
      FMask |= std::uint64_t{1} << (ANumber - 1);
    }
  }
  constexpr void Exclude(int ANumber) noexcept {
    if (ANumber >= 1 && ANumber <= N) {
      FMask &= ~(std::uint64_t{1} << (ANumber - 1));
    }
  }
  constexpr bool IsEmpty() const noexcept { return FMask == 0; }
  constexpr int Count() const noexcept { return std::popcount(FMask); }

  friend constexpr bool operator==(TVELNumberSet, TVELNumberSet) = default;
  friend constexpr TVELNumberSet operator|(TVELNumberSet A, TVELNumberSet B) noexcept {
    return FromMask(A.FMask | B.FMask);
  }
  friend constexpr TVELNumberSet operator&(TVELNumberSet A, TVELNumberSet B) noexcept {
    return FromMask(A.FMask & B.FMask);
  }

private:
  std::uint64_t FMask = 0;
};

// A plan week number, 1..56.
using TVELWeek = int;
// The plan weeks in which something takes place.
using TVELWeeks = TVELNumberSet<56>;
// A half-year of the upper school, 1..6.
using TVELHalbjahr = int;
// The half-years in which a course is chosen.
using TVELGewaehlt = TVELNumberSet<6>;

inline constexpr int VELWeekTextLength = 56;
inline constexpr int VELGewaehltTextLength = 6;

// 56 characters, the k-th "1" when week k is a member, else "0".
UString WeeksToText(TVELWeeks AWeeks);
// Week k for every "1" at position k of a text of exactly 56 characters (any
// other character leaves the week out); the empty set for any other length.
TVELWeeks TextToWeeks(UStringView AText);
// 6 characters, as WeeksToText.
UString GewaehltToText(TVELGewaehlt AGewaehlt);
// As TextToWeeks for a text of exactly 6 characters.
TVELGewaehlt TextToGewaehlt(UStringView AText);

// The weeks in both sets, an empty set counting as all weeks: two empty sets
// give all 56 weeks.
TVELWeeks CombineWeeks(TVELWeeks A, TVELWeeks B);
// The sum of 56 x w over the member weeks w (0 for the empty set). Different
// sets may share a key ({1, 2} and {3} both give 168).
std::int32_t WeeksSortIndex(TVELWeeks AWeeks);
// (ordinal and 0x7F) mod 7: Monday..Saturday 1..6, Sunday and velNoDay 0.
std::int32_t DayToWeekdayIndex(TVELDay ADay);
// The time of day of ATime on the day of ADay (its whole days truncated
// towards zero); before 1899-12-30 the time of day counts away from zero, as
// such dates store it.
TVELDateTime MoveTimeToDay(TVELDateTime ATime, TVELDateTime ADay);

// The 36-character GUID text without braces, upper-case digits in the groups
// 8-4-4-4-12 ("0A1B2C3D-..."): the braced form of GUIDToString without its
// braces.
UString GUIDToText(const TGUID& AGuid);

// The form in which a code is matched against a code from a web request:
// the text through the ANSI code page (Windows-1252) and back, so that a
// character the code page lacks becomes "?" (a surrogate pair, being one
// character, becomes one "?"), then URL-encoded: A-Z, a-z, 0-9 and
// ! $ ' ( ) * - . _ @ stay, a blank becomes "+", any other character below
// 128 "%XX", and a character from 128 up "%XX" per byte of its UTF-8 form
// (upper-case hexadecimal digits).
UString WebEncode(UStringView AText);

// The text for markup: "&", "<", ">", the double quote and "'" become
// "&amp;", "&lt;", "&gt;", "&quot;" and "&#39;"; every other code unit stays.
// Safe inside element text and inside quoted attribute values.
UString HTMLEscape(UStringView AText);

} // namespace velora
