/*
 * Converts doubles to text and back and expands Format patterns, with separators and currency
 * layout taken from a TFormatSettings. A double is first broken into its shortest decimal digits,
 * those digits are rounded as text, and FloatToStrF then picks plain, exponent or currency layout.
 * Format walks its pattern once with a running argument position and sends its floating-point
 * directives through FloatToStrF. Overloads without settings read the shared mutable object from
 * DefaultFormatSettings, so changing it alters their results. Parsing goes the other way: the text
 * is rewritten with "." as the point and must then be a number to its last character.
 */
#include "foundation/TesselFormat.h"

#include "foundation/TesselExceptions.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace velora {

// Kept apart from the default object, so a program that alters its defaults still gets German
// settings here.
const TFormatSettings& GermanFormatSettings() {
  static const TFormatSettings Settings;
  return Settings;
}

// Hands out a mutable reference to a single object that is built on first use with the member
// defaults of TFormatSettings. The language guards only that construction; later writes have no
// lock.
TFormatSettings& DefaultFormatSettings() {
  static TFormatSettings Settings;
  return Settings;
}

// Only the two separators differ from the German defaults, and both must change, or "." would
// serve as decimal and thousands separator at once. Date patterns, names and currency stay German.
const TFormatSettings& InvariantFormatSettings() {
  static const TFormatSettings Settings = [] {
    TFormatSettings S;
    S.DecimalSeparator = u'.';
    S.ThousandSeparator = u',';
    return S;
  }();
  return Settings;
}

// --- Floating point ------------------------------------------------------------------

namespace {

// The point sits before the first digit: 1234.5 is "12345" with Exponent 4, 0.05 is "5" with
// Exponent -1. For NaN and infinities Digits stays empty, so SpecialText has to be returned before
// any layout function looks at the digits.
struct TDecimal {
  bool Negative = false;
  std::string Digits; // significant digits without leading zeros, at least "0"
  int Exponent = 0;   // value = 0.Digits * 10^Exponent
  bool Special = false;
  UString SpecialText;
};

// The shortest digits that read back as the value: the decimal form that
// rounding works on, so ties round away from zero as the platform did.
TDecimal ShortestDecimal(double AValue) {
  TDecimal D;
  if (std::isnan(AValue)) {
    D.Special = true;
    D.SpecialText = u"NAN";
    return D;
  }
  if (std::isinf(AValue)) {
    D.Special = true;
    D.SpecialText = AValue < 0 ? u"-INF" : u"INF";
    return D;
  }
  // Negative zero has its sign bit set but is written without a minus.
  D.Negative = std::signbit(AValue) && AValue != 0;
  if (AValue == 0) {
    D.Digits = "0";
    return D;
  }
  // The shortest scientific form of a double takes about two dozen characters at most, so the
  // conversion cannot run out of room.
  char Buf[64];
  const auto R =
      std::to_chars(Buf, Buf + sizeof Buf, std::fabs(AValue), std::chars_format::scientific);
  const std::string_view Text(Buf, static_cast<std::size_t>(R.ptr - Buf));
  const std::size_t E = Text.find('e');
  for (std::size_t I = 0; I < E; ++I) {
    if (Text[I] != '.') {
      D.Digits.push_back(Text[I]);
    }
  }
  int Exp = 0;
  // from_chars accepts a minus but not a plus, so the plus that to_chars writes is stepped over.
  std::from_chars(Text.data() + E + 1 + (Text[E + 1] == '+' ? 1 : 0), Text.data() + Text.size(),
                  Exp);
  // Scientific form has one digit before the point, this structure none, hence the shift by one:
  // "1.2345e+03" becomes "12345" with Exponent 4.
  D.Exponent = Exp + 1;
  return D;
}

// Keeps AKeep leading digits (AKeep may be 0 or negative), rounding half up.
void RoundDigits(TDecimal& D, int AKeep) {
  if (D.Special || D.Digits == "0") {
    return;
  }
  // The first digit lies at least one place beyond the first dropped one, so the value is under
  // half a unit: 0.04 at 0 decimals has AKeep -1 and becomes plain zero.
  if (AKeep < 0) {
    D.Digits = "0";
    D.Exponent = 0;
    D.Negative = false;
    return;
  }
  if (static_cast<std::size_t>(AKeep) < D.Digits.size()) {
    const bool Up = D.Digits[static_cast<std::size_t>(AKeep)] >= '5';
    D.Digits.resize(static_cast<std::size_t>(AKeep));
    if (Up) {
      // Carries through trailing nines. If every kept digit was a nine, or none was kept, a new
      // leading 1 moves the point: 9.99 kept to 2 digits turns "99" into "100" with Exponent 2,
      // and 0.5 kept to 0 digits turns into "1" with Exponent 1.
      int I = AKeep - 1;
      while (I >= 0 && D.Digits[static_cast<std::size_t>(I)] == '9') {
        D.Digits[static_cast<std::size_t>(I)] = '0';
        --I;
      }
      if (I >= 0) {
        ++D.Digits[static_cast<std::size_t>(I)];
      } else {
        D.Digits.insert(D.Digits.begin(), '1');
        ++D.Exponent;
      }
    }
  }
  // Trailing zeros are dropped because the general format takes its number of decimals from the
  // digit count; the layout functions put back the zeros they need.
  while (!D.Digits.empty() && D.Digits.back() == '0') {
    D.Digits.pop_back();
  }
  if (D.Digits.empty()) {
    D.Digits = "0";
    D.Exponent = 0;
    D.Negative = false;
  }
}

// The value rounded to APrecision significant digits.
TDecimal ToDecimal(double AValue, int APrecision) {
  TDecimal D = ShortestDecimal(AValue);
  RoundDigits(D, APrecision);
  return D;
}

// The value rounded to ADecimals places after the point.
TDecimal ToFixedDecimal(double AValue, int ADecimals) {
  // Exponent is the number of digits before the point, so adding ADecimals gives the digits to
  // keep. 1.005 at 2 decimals keeps 3 of "1005", and the dropped 5 rounds it up to 1.01, although
  // the nearest double lies slightly below 1.005.
  TDecimal D = ShortestDecimal(AValue);
  RoundDigits(D, D.Exponent + ADecimals);
  return D;
}

// Only lays out digits; D must already be rounded to ADecimals, since further digits are simply
// cut off.
UString FormatFixed(const TDecimal& D, int ADecimals, bool AThousands,
                    const TFormatSettings& ASettings) {
  UString Int;
  if (D.Exponent <= 0 || D.Digits == "0") {
    Int = u"0";
  } else {
    // Positions past the stored digits are zeros: "12" with Exponent 4 gives 1200.
    for (int I = 0; I < D.Exponent; ++I) {
      Int.push_back(static_cast<std::size_t>(I) < D.Digits.size()
                        ? D.Digits[static_cast<std::size_t>(I)]
                        : u'0');
    }
  }
  if (AThousands && Int.size() > 3) {
    UString Grouped;
    // The first group takes the one to three digits left over, so 1234567 splits into 1, 234 and
    // 567 and no separator leads the number.
    const std::size_t First = Int.size() % 3 == 0 ? 3 : Int.size() % 3;
    Grouped = Int.substr(0, First);
    for (std::size_t I = First; I < Int.size(); I += 3) {
      Grouped.push_back(ASettings.ThousandSeparator);
      Grouped += Int.substr(I, 3);
    }
    Int = Grouped;
  }
  UString Result;
  if (D.Negative) {
    Result.push_back(u'-');
  }
  Result += Int;
  if (ADecimals > 0) {
    Result.push_back(ASettings.DecimalSeparator);
    for (int I = 0; I < ADecimals; ++I) {
      // A negative index stands for zeros right after the point: 0.05 has Exponent -1, so the
      // first decimal is 0 and the second is the 5.
      const int Index = D.Exponent + I;
      char16_t C = u'0';
      if (D.Digits != "0" && Index >= 0 && static_cast<std::size_t>(Index) < D.Digits.size()) {
        C = D.Digits[static_cast<std::size_t>(Index)];
      }
      Result.push_back(C);
    }
  }
  return Result;
}

// In general form it writes just the digits present and no plus sign, as in 1,23E3; otherwise it
// fills up to APrecision digits and always signs the exponent, as in 1,23E+003. AExpDigits is a
// minimum, so longer exponents are not cut.
UString FormatExponent(const TDecimal& D, int APrecision, int AExpDigits, bool AGeneral,
                       const TFormatSettings& ASettings) {
  UString Result;
  if (D.Negative) {
    Result.push_back(u'-');
  }
  Result.push_back(static_cast<char16_t>(D.Digits[0]));
  const std::size_t Count = AGeneral ? D.Digits.size() : static_cast<std::size_t>(APrecision);
  if (Count > 1) {
    Result.push_back(ASettings.DecimalSeparator);
    for (std::size_t I = 1; I < Count; ++I) {
      Result.push_back(I < D.Digits.size() ? D.Digits[I] : u'0');
    }
  }
  const int Exp = D.Digits == "0" ? 0 : D.Exponent - 1;
  Result.push_back(u'E');
  if (Exp < 0) {
    Result.push_back(u'-');
  } else if (!AGeneral) {
    Result.push_back(u'+');
  }
  UString ExpText = UIntToStr(static_cast<std::uint64_t>(Exp < 0 ? -Exp : Exp));
  while (static_cast<int>(ExpText.size()) < AExpDigits) {
    ExpText.insert(ExpText.begin(), u'0');
  }
  return Result + ExpText;
}

// AAmount must come without a sign, because the minus or the parentheses are placed here. The
// default settings, 3 and 8, both take the last branch of their switch.
UString FormatCurrencyText(const UString& AAmount, bool ANegative,
                           const TFormatSettings& ASettings) {
  const UString& C = ASettings.CurrencyString;
  if (!ANegative) {
    switch (ASettings.CurrencyFormat) {
    case 0:
      return C + AAmount;
    case 1:
      return AAmount + C;
    case 2:
      return C + u" " + AAmount;
    default:
      return AAmount + u" " + C;
    }
  }
  switch (ASettings.NegCurrFormat) {
  case 0:
    return u"(" + C + AAmount + u")";
  case 1:
    return u"-" + C + AAmount;
  case 5:
    return u"-" + AAmount + C;
  case 9:
    return u"-" + C + u" " + AAmount;
  default:
    return u"-" + AAmount + u" " + C;
  }
}

} // namespace

UString FloatToStrF(double AValue, TFloatFormat AFormat, int APrecision, int ADigits,
                    const TFormatSettings& ASettings) {
  // At least one significant digit must remain, or rounding could turn a nonzero value into zero.
  if (APrecision < 1) {
    APrecision = 1;
  }
  if (APrecision > 18) {
    APrecision = 18;
  }
  const TDecimal Rounded = ToDecimal(AValue, APrecision);
  if (Rounded.Special) {
    return Rounded.SpecialText;
  }
  switch (AFormat) {
  case TFloatFormat::ffGeneral: {
    // With 15 digits of precision, 0.0001 has Exponent -3 and is written in full, while 0.00001
    // has -4 and becomes 1E-5. At the upper end 1E15 has Exponent 16 and also switches.
    if (Rounded.Exponent > APrecision || (Rounded.Digits != "0" && Rounded.Exponent < -3)) {
      return FormatExponent(Rounded, APrecision, ADigits, true, ASettings);
    }
    // Digits beyond the integer part are the decimals; for 1200, stored as "12" with Exponent 4,
    // the difference is negative and is raised to 0.
    const int Decimals = std::max(0, static_cast<int>(Rounded.Digits.size()) - Rounded.Exponent);
    return FormatFixed(Rounded, Rounded.Digits == "0" ? 0 : Decimals, false, ASettings);
  }
  case TFloatFormat::ffExponent:
    return FormatExponent(Rounded, APrecision, std::min(std::max(ADigits, 0), 4), false, ASettings);
  case TFloatFormat::ffFixed:
  case TFloatFormat::ffNumber:
  case TFloatFormat::ffCurrency: {
    if (Rounded.Exponent > APrecision) {
      return FormatExponent(Rounded, APrecision, 0, true, ASettings);
    }
    const int Decimals = std::min(std::max(ADigits, 0), 18);
    // Rounds again from AValue and not from Rounded, since rounding twice can shift the result:
    // 0.446 goes to 0.45 and then 0.5, but directly to 0.4. Here APrecision only decides when to
    // switch to exponent form.
    const TDecimal Fixed = ToFixedDecimal(AValue, Decimals);
    if (AFormat == TFloatFormat::ffFixed) {
      return FormatFixed(Fixed, Decimals, false, ASettings);
    }
    if (AFormat == TFloatFormat::ffNumber) {
      return FormatFixed(Fixed, Decimals, true, ASettings);
    }
    // The sign is taken after rounding, so -0.001 at 2 decimals is laid out as a positive zero
    // amount.
    TDecimal Positive = Fixed;
    Positive.Negative = false;
    return FormatCurrencyText(FormatFixed(Positive, Decimals, true, ASettings), Fixed.Negative,
                              ASettings);
  }
  }
  return UString();
}

UString FloatToStr(double AValue, const TFormatSettings& ASettings) {
  return FloatToStrF(AValue, TFloatFormat::ffGeneral, 15, 0, ASettings);
}

UString FloatToStr(double AValue) {
  return FloatToStr(AValue, DefaultFormatSettings());
}

// AValue is written only on success. The thousands separator is not accepted, so "1.234,5" fails
// with German settings.
bool TryStrToFloat(UStringView AText, double& AValue, const TFormatSettings& ASettings) {
  const UString Text = Trim(AText);
  if (Text.empty()) {
    return false;
  }
  std::string Ascii;
  Ascii.reserve(Text.size());
  bool SeenPoint = false;
  for (const char16_t C : Text) {
    if (C == ASettings.DecimalSeparator) {
      if (SeenPoint) {
        return false;
      }
      SeenPoint = true;
      Ascii.push_back('.');
    } else if ((C >= u'0' && C <= u'9') || C == u'+' || C == u'-' || C == u'e' || C == u'E') {
      Ascii.push_back(static_cast<char>(C));
    } else {
      return false;
    }
  }
  const char* Begin = Ascii.data();
  // from_chars rejects a leading plus, so it is skipped here.
  if (*Begin == '+') {
    ++Begin;
  }
  double Value = 0;
  const auto R = std::from_chars(Begin, Ascii.data() + Ascii.size(), Value);
  // The character filter lets signs through anywhere, so the whole text must also be consumed:
  // "1-2" stops after the 1 and fails. Values outside the range of double fail through the error
  // code.
  if (R.ec != std::errc() || R.ptr != Ascii.data() + Ascii.size()) {
    return false;
  }
  AValue = Value;
  return true;
}

bool TryStrToFloat(UStringView AText, double& AValue) {
  return TryStrToFloat(AText, AValue, DefaultFormatSettings());
}

double StrToFloat(UStringView AText, const TFormatSettings& ASettings) {
  double Value;
  if (!TryStrToFloat(AText, Value, ASettings)) {
    throw EConvertError(SInvalidFloat, {UString(AText)});
  }
  return Value;
}

double StrToFloat(UStringView AText) {
  return StrToFloat(AText, DefaultFormatSettings());
}

double StrToFloatDef(UStringView AText, double ADefault, const TFormatSettings& ASettings) {
  // Left unset on purpose: it is read only if the parse succeeded.
  double Value;
  return TryStrToFloat(AText, Value, ASettings) ? Value : ADefault;
}

// --- Format ----------------------------------------------------------------------------

namespace {

[[noreturn]] void FormatError(UStringView APattern) {
  throw EConvertError(SInvalidFormat, {UString(APattern)});
}

// Gets digits without a sign, so the minus goes in front of the zeros: -42 with precision 5 gives
// -00042. A precision of -1, meaning none was given, adds nothing.
UString PadNumber(UString ADigits, int APrecision) {
  while (static_cast<int>(ADigits.size()) < APrecision) {
    ADigits.insert(ADigits.begin(), u'0');
  }
  return ADigits;
}

} // namespace

UString Format(UStringView APattern, TFormatArgs AArgs) {
  return Format(APattern, AArgs, DefaultFormatSettings());
}

UString Format(UStringView APattern, TFormatArgs AArgs, const TFormatSettings& ASettings) {
  UString Result;
  Result.reserve(APattern.size() + 16);
  const TFormatArg* const Args = AArgs.begin();
  const std::size_t ArgCount = AArgs.size();
  std::size_t NextArg = 0;
  const std::size_t N = APattern.size();

  // Each call consumes one argument. An explicit index moves the same position, so after "%1:s" a
  // plain "%s" takes argument 2.
  auto TakeArg = [&]() -> const TFormatArg::Value& {
    if (NextArg >= ArgCount) {
      FormatError(APattern);
    }
    return Args[NextArg++].Get();
  };
  auto ReadNumber = [&](std::size_t& I, int& AValue) -> bool {
    if (I < N && APattern[I] == u'*') {
      const auto& V = TakeArg();
      if (const auto* P = std::get_if<std::int64_t>(&V)) {
        AValue = static_cast<int>(*P);
      } else if (const auto* Q = std::get_if<std::uint64_t>(&V)) {
        AValue = static_cast<int>(*Q);
      } else {
        FormatError(APattern);
      }
      ++I;
      return true;
    }
    if (I >= N || APattern[I] < u'0' || APattern[I] > u'9') {
      return false;
    }
    AValue = 0;
    while (I < N && APattern[I] >= u'0' && APattern[I] <= u'9') {
      // The cap keeps the next multiplication by ten within int, however many digits the pattern
      // has.
      AValue = std::min(AValue * 10 + (APattern[I] - u'0'), 100000);
      ++I;
    }
    return true;
  };

  std::size_t I = 0;
  while (I < N) {
    const char16_t C = APattern[I];
    if (C != u'%') {
      Result.push_back(C);
      ++I;
      continue;
    }
    ++I;
    if (I >= N) {
      FormatError(APattern);
    }
    if (APattern[I] == u'%') {
      Result.push_back(u'%');
      ++I;
      continue;
    }
    // [index:]
    int Number = 0;
    // A leading number may be an index or a width, and only a following colon tells which. In
    // "%8d" the 8 is kept as the width; in "%0:8d" the 0 is the index and the width is read
    // afterwards.
    bool HaveNumber = ReadNumber(I, Number);
    if (HaveNumber && I < N && APattern[I] == u':') {
      if (Number < 0 || static_cast<std::size_t>(Number) >= ArgCount) {
        FormatError(APattern);
      }
      NextArg = static_cast<std::size_t>(Number);
      ++I;
      HaveNumber = false;
    }
    bool LeftAlign = false;
    if (!HaveNumber && I < N && APattern[I] == u'-') {
      LeftAlign = true;
      ++I;
    }
    int Width = 0;
    if (HaveNumber) {
      Width = Number;
    } else {
      ReadNumber(I, Width);
    }
    // -1 marks a missing precision, while a "." without digits means 0, so "%.f" writes no
    // decimals but "%f" writes two.
    int Precision = -1;
    if (I < N && APattern[I] == u'.') {
      ++I;
      Precision = 0;
      ReadNumber(I, Precision);
    }
    if (I >= N) {
      FormatError(APattern);
    }
    const char16_t Type = AsciiLower(APattern[I]);
    ++I;
    const auto& V = TakeArg();
    UString Text;
    switch (Type) {
    case u'd':
    case u'u': {
      if (const auto* S = std::get_if<std::int64_t>(&V)) {
        std::int64_t Value = *S;
        if (Type == u'u' && Value < 0) {
          // A negative number is shown as its 32-bit unsigned pattern, so -1 gives 4294967295.
          Value = static_cast<std::int64_t>(static_cast<std::uint32_t>(Value));
        }
        // Negates in unsigned arithmetic, because the lowest 64-bit value has no positive signed
        // counterpart and a plain minus would overflow.
        Text = Value < 0
                   ? u"-" + PadNumber(UIntToStr(~static_cast<std::uint64_t>(Value) + 1), Precision)
                   : PadNumber(UIntToStr(static_cast<std::uint64_t>(Value)), Precision);
      } else if (const auto* U = std::get_if<std::uint64_t>(&V)) {
        Text = PadNumber(UIntToStr(*U), Precision);
      } else {
        FormatError(APattern);
      }
      break;
    }
    case u'x': {
      std::uint64_t Bits;
      if (const auto* S = std::get_if<std::int64_t>(&V)) {
        // Signed arguments are all widened to 64 bits and their first width is lost. Negative
        // values that fit 32 bits are therefore shown as 32-bit patterns, so -1 gives eight F
        // digits and not sixteen.
        Bits = (*S < 0 && *S >= std::numeric_limits<std::int32_t>::min())
                   ? static_cast<std::uint32_t>(*S)
                   : static_cast<std::uint64_t>(*S);
      } else if (const auto* U = std::get_if<std::uint64_t>(&V)) {
        Bits = *U;
      } else {
        FormatError(APattern);
      }
      Text = IntToHex(Bits, Precision);
      break;
    }
    case u's': {
      const auto* S = std::get_if<UString>(&V);
      if (S == nullptr) {
        FormatError(APattern);
      }
      // For strings the precision is a maximum length: "%.3s" of Januar gives Jan.
      Text = (Precision >= 0 && static_cast<std::size_t>(Precision) < S->size())
                 ? S->substr(0, static_cast<std::size_t>(Precision))
                 : *S;
      break;
    }
    case u'f':
    case u'e':
    case u'g':
    case u'n':
    case u'm': {
      double Value;
      if (const auto* D = std::get_if<double>(&V)) {
        Value = *D;
      } else if (const auto* S = std::get_if<std::int64_t>(&V)) {
        // Integers are not floats: the platform raised here too.
        (void)S;
        FormatError(APattern);
      } else {
        FormatError(APattern);
      }
      // For "e" and "g" the precision counts significant digits, for the others decimals. 1234.5
      // is 1,23E3 with "%.3g" but 1.234,500 with "%.3n" under German settings.
      switch (Type) {
      case u'f':
        Text =
            FloatToStrF(Value, TFloatFormat::ffFixed, 18, Precision < 0 ? 2 : Precision, ASettings);
        break;
      case u'e':
        Text = FloatToStrF(Value, TFloatFormat::ffExponent, Precision < 0 ? 15 : Precision, 3,
                           ASettings);
        break;
      case u'g':
        Text = FloatToStrF(Value, TFloatFormat::ffGeneral, Precision < 0 ? 15 : Precision, 0,
                           ASettings);
        break;
      case u'n':
        Text = FloatToStrF(Value, TFloatFormat::ffNumber, 18, Precision < 0 ? 2 : Precision,
                           ASettings);
        break;
      default:
        Text = FloatToStrF(Value, TFloatFormat::ffCurrency, 18,
                           Precision < 0 ? ASettings.CurrencyDecimals : Precision, ASettings);
        break;
      }
      break;
    }
    case u'p': {
      const auto* P = std::get_if<const void*>(&V);
      if (P == nullptr) {
        FormatError(APattern);
      }
      // Two hex digits for each byte, so pointers have a fixed length on a given platform.
      Text = IntToHex(reinterpret_cast<std::uintptr_t>(*P), static_cast<int>(sizeof(void*) * 2));
      break;
    }
    default:
      FormatError(APattern);
    }
    // Width is only a minimum: longer text stays whole, and a negative width taken from a "*"
    // argument adds no padding.
    if (static_cast<int>(Text.size()) < Width) {
      const UString Pad(static_cast<std::size_t>(Width) - Text.size(), u' ');
      Text = LeftAlign ? Text + Pad : Pad + Text;
    }
    Result += Text;
  }
  return Result;
}

} // namespace velora
