// Type-checked text formatting and the number and date settings of the system.
//
// `Format` understands the directives the system uses:
//   %[index:][-][width][.precision]type   with type d u x s f e g n m p and "%%".
// Width and precision may be "*" (taken from the arguments). A directive whose
// argument has the wrong kind, or a missing argument, raises EConvertError; an
// outside text is never used as a pattern.
//
// Number and date texts never depend on the process locale: they go through an
// explicit `TFormatSettings`, German by default.
#pragma once

#include "foundation/TesselText.h"

#include <array>
#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <variant>

namespace velora {

struct TFormatSettings {
  char16_t DecimalSeparator = u',';
  char16_t ThousandSeparator = u'.';
  char16_t DateSeparator = u'.';
  char16_t TimeSeparator = u':';
  UString ShortDateFormat = u"dd.mm.yyyy";
  UString LongDateFormat = u"dddd, d. mmmm yyyy";
  UString ShortTimeFormat = u"hh:nn";
  UString LongTimeFormat = u"hh:nn:ss";
  UString TimeAMString;
  UString TimePMString;
  UString CurrencyString = u"\u20AC";
  std::uint8_t CurrencyFormat = 3; // "1 €"
  std::uint8_t NegCurrFormat = 8;  // "-1 €"
  std::uint8_t CurrencyDecimals = 2;
  std::uint16_t TwoDigitYearCenturyWindow = 50;
  std::array<UString, 12> ShortMonthNames{u"Jan", u"Feb", u"Mrz", u"Apr", u"Mai", u"Jun",
                                          u"Jul", u"Aug", u"Sep", u"Okt", u"Nov", u"Dez"};
  std::array<UString, 12> LongMonthNames{u"Januar",    u"Februar", u"M\u00E4rz", u"April",
                                         u"Mai",       u"Juni",    u"Juli",      u"August",
                                         u"September", u"Oktober", u"November",  u"Dezember"};
  // Sunday first, as the platform numbered them.
  std::array<UString, 7> ShortDayNames{u"So", u"Mo", u"Di", u"Mi", u"Do", u"Fr", u"Sa"};
  std::array<UString, 7> LongDayNames{u"Sonntag",    u"Montag",  u"Dienstag", u"Mittwoch",
                                      u"Donnerstag", u"Freitag", u"Samstag"};
};

// The German defaults (never changed).
const TFormatSettings& GermanFormatSettings();
// The process-wide settings used where a routine is called without settings.
// German unless a program changes them at start-up, before other threads run.
TFormatSettings& DefaultFormatSettings();
// Settings with "." as decimal separator, for stored and exchanged forms.
const TFormatSettings& InvariantFormatSettings();

// One argument of `Format`. Integers keep their signedness, so "%u" of a
// negative number and "%d" of a huge unsigned one can be told apart.
class TFormatArg {
public:
  template <std::integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, char16_t> && !std::same_as<T, char>)
      TFormatArg(T AValue) {
    if constexpr (std::is_signed_v<T>) {
      FValue = static_cast<std::int64_t>(AValue);
    } else {
      FValue = static_cast<std::uint64_t>(AValue);
    }
  }
  template <std::floating_point T> TFormatArg(T AValue) : FValue(static_cast<double>(AValue)) {}
  TFormatArg(char16_t AValue) : FValue(UString(1, AValue)) {}
  TFormatArg(UStringView AValue) : FValue(UString(AValue)) {}
  TFormatArg(const UString& AValue) : FValue(AValue) {}
  TFormatArg(const char16_t* AValue) : FValue(UString(AValue)) {}
  TFormatArg(const void* AValue) : FValue(AValue) {}

  using Value = std::variant<std::int64_t, std::uint64_t, double, UString, const void*>;
  const Value& Get() const { return FValue; }

private:
  Value FValue;
};

using TFormatArgs = std::initializer_list<TFormatArg>;

UString Format(UStringView APattern, TFormatArgs AArgs);
UString Format(UStringView APattern, TFormatArgs AArgs, const TFormatSettings& ASettings);

// --- Floating-point texts -------------------------------------------------------------

enum class TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// Up to 15 significant digits, as the platform wrote doubles.
UString FloatToStr(double AValue);
UString FloatToStr(double AValue, const TFormatSettings& ASettings);
UString FloatToStrF(double AValue, TFloatFormat AFormat, int APrecision, int ADigits,
                    const TFormatSettings& ASettings);
// Accepts the settings' decimal separator, an optional exponent and surrounding blanks.
bool TryStrToFloat(UStringView AText, double& AValue, const TFormatSettings& ASettings);
bool TryStrToFloat(UStringView AText, double& AValue);
double StrToFloat(UStringView AText, const TFormatSettings& ASettings);
double StrToFloat(UStringView AText);
double StrToFloatDef(UStringView AText, double ADefault, const TFormatSettings& ASettings);

} // namespace velora
