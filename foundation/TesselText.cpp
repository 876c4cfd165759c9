/*
 * Converts between UTF-16 text and UTF-8 or Windows-1252 bytes, and compares, folds, trims,
 * slices, formats and parses that text. UTF-8 reading goes through one strict decoder, so
 * validation and conversion agree on what is malformed. The collating comparisons share two
 * collators per thread, while the exact and ASCII comparisons use no state. Integer parsing runs
 * through a single routine that receives the target type's range and width; the public variants
 * differ in how they report failure. Most results are new strings, so callers need not keep the
 * input alive afterwards.
 */
#include "foundation/TesselText.h"

#include "foundation/TesselExceptions.h"

#include <unicode/coll.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <limits>
#include <memory>

namespace velora {

// --- UTF-8 ---------------------------------------------------------------------

namespace {

// Expects a code point up to U+10FFFF that is not a surrogate and does not check this; ToUtf8
// replaces lone surrogates before calling. Lead byte bits give the sequence length, and each
// following byte carries six bits: U+20AC becomes E2 82 AC.
void AppendUtf8(std::string& AOut, char32_t ACode) {
  if (ACode < 0x80) {
    AOut.push_back(static_cast<char>(ACode));
  } else if (ACode < 0x800) {
    AOut.push_back(static_cast<char>(0xC0 | (ACode >> 6)));
    AOut.push_back(static_cast<char>(0x80 | (ACode & 0x3F)));
  } else if (ACode < 0x10000) {
    AOut.push_back(static_cast<char>(0xE0 | (ACode >> 12)));
    AOut.push_back(static_cast<char>(0x80 | ((ACode >> 6) & 0x3F)));
    AOut.push_back(static_cast<char>(0x80 | (ACode & 0x3F)));
  } else {
    AOut.push_back(static_cast<char>(0xF0 | (ACode >> 18)));
    AOut.push_back(static_cast<char>(0x80 | ((ACode >> 12) & 0x3F)));
    AOut.push_back(static_cast<char>(0x80 | ((ACode >> 6) & 0x3F)));
    AOut.push_back(static_cast<char>(0x80 | (ACode & 0x3F)));
  }
}

// Decodes one UTF-8 sequence at AText[I]; returns the code point or -1 and sets
// ALength to the bytes consumed (the maximal invalid subpart on error, at least 1).
std::int32_t DecodeUtf8(std::string_view AText, std::size_t I, std::size_t& ALength) {
  const auto B0 = static_cast<unsigned char>(AText[I]);
  // Set before any return, so callers that advance by ALength always make progress, even on a bad
  // lead byte.
  ALength = 1;
  if (B0 < 0x80) {
    return B0;
  }
  int Needed;
  char32_t Code;
  // Bounds for the next continuation byte. Some lead bytes narrow them for the first continuation
  // byte only.
  unsigned char Lo = 0x80, Hi = 0xBF;
  // C0 and C1 are left out because they could only start overlong forms of ASCII; they fall to the
  // error branch along with stray continuation bytes and F5 to FF.
  if (B0 >= 0xC2 && B0 <= 0xDF) {
    Needed = 1;
    Code = B0 & 0x1F;
  } else if (B0 >= 0xE0 && B0 <= 0xEF) {
    Needed = 2;
    Code = B0 & 0x0F;
    // After E0 a second byte below A0 would be an overlong form; after ED one above 9F would
    // encode a surrogate.
    if (B0 == 0xE0) {
      Lo = 0xA0;
    } else if (B0 == 0xED) {
      Hi = 0x9F;
    }
  } else if (B0 >= 0xF0 && B0 <= 0xF4) {
    Needed = 3;
    Code = B0 & 0x07;
    // After F0 a second byte below 90 would be overlong; after F4 one above 8F would pass
    // U+10FFFF.
    if (B0 == 0xF0) {
      Lo = 0x90;
    } else if (B0 == 0xF4) {
      Hi = 0x8F;
    }
  } else {
    return -1;
  }
  for (int K = 0; K < Needed; ++K) {
    if (I + ALength >= AText.size()) {
      return -1;
    }
    const auto B = static_cast<unsigned char>(AText[I + ALength]);
    // The offending byte is not counted in ALength, so it is decoded afresh next time: E2 82 41
    // yields one error of length 2 and then the letter A.
    if (B < Lo || B > Hi) {
      return -1;
    }
    // From the second continuation byte on, the full range 80 to BF applies again.
    Lo = 0x80;
    Hi = 0xBF;
    Code = (Code << 6) | (B & 0x3F);
    ++ALength;
  }
  return static_cast<std::int32_t>(Code);
}

} // namespace

std::string ToUtf8(UStringView AText) {
  std::string Result;
  // A lower bound: each code unit yields at least one byte, so non-ASCII text may still grow the
  // buffer.
  Result.reserve(AText.size());
  for (std::size_t I = 0; I < AText.size(); ++I) {
    char32_t C = AText[I];
    // The length test comes before the look at the next unit, so a high surrogate at the end of
    // the text counts as lone.
    if (C >= 0xD800 && C <= 0xDBFF && I + 1 < AText.size() && AText[I + 1] >= 0xDC00 &&
        AText[I + 1] <= 0xDFFF) {
      // Each half supplies ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. The extra
      // increment skips the low half.
      C = 0x10000 + ((C - 0xD800) << 10) + (AText[I + 1] - 0xDC00);
      ++I;
    } else if (C >= 0xD800 && C <= 0xDFFF) {
      C = 0xFFFD;
    }
    AppendUtf8(Result, C);
  }
  return Result;
}

UString FromUtf8(std::string_view AText) {
  UString Result;
  // Enough for any input, since no UTF-8 sequence produces more UTF-16 units than it has bytes.
  Result.reserve(AText.size());
  std::size_t I = 0;
  while (I < AText.size()) {
    std::size_t Length;
    const std::int32_t Code = DecodeUtf8(AText, I, Length);
    if (Code < 0) {
      Result.push_back(u'\xFFFD');
    } else if (Code >= 0x10000) {
      // Reverse of the pairing in ToUtf8: U+1F600 leaves 0xF600, whose upper ten bits give D83D
      // and lower ten DE00.
      const auto V = static_cast<char32_t>(Code - 0x10000);
      Result.push_back(static_cast<char16_t>(0xD800 + (V >> 10)));
      Result.push_back(static_cast<char16_t>(0xDC00 + (V & 0x3FF)));
    } else {
      Result.push_back(static_cast<char16_t>(Code));
    }
    I += Length;
  }
  return Result;
}

bool IsValidUtf8(std::string_view AText) {
  std::size_t I = 0;
  while (I < AText.size()) {
    std::size_t Length;
    if (DecodeUtf8(AText, I, Length) < 0) {
      return false;
    }
    I += Length;
  }
  return true;
}

// --- Windows-1252 ----------------------------------------------------------------

namespace {

// 0x80..0x9F; the five holes map to the C1 controls of the same number, as the
// platform's conversion did.
constexpr char16_t Cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

} // namespace

UString AnsiToUnicode(std::string_view ABytes) {
  UString Result(ABytes.size(), u'\0');
  for (std::size_t I = 0; I < ABytes.size(); ++I) {
    // The unsigned cast matters where char is signed: bytes from 0x80 up would otherwise be
    // negative and miss the table.
    const auto B = static_cast<unsigned char>(ABytes[I]);
    Result[I] = (B >= 0x80 && B <= 0x9F) ? Cp1252High[B - 0x80] : static_cast<char16_t>(B);
  }
  return Result;
}

// Inverse of AnsiToUnicode, so every byte survives a round trip. Outside the table range the code
// equals the byte; the rest is searched, so U+20AC at index 0 gives 0x80. U+0080 itself is not in
// the table and yields -1.
int UnicodeToAnsiChar(char16_t AChar) {
  if (AChar < 0x80 || (AChar >= 0xA0 && AChar <= 0xFF)) {
    return AChar;
  }
  for (int I = 0; I < 32; ++I) {
    if (Cp1252High[I] == AChar) {
      return 0x80 + I;
    }
  }
  return -1;
}

std::string UnicodeToAnsi(UStringView AText) {
  std::string Result(AText.size(), '\0');
  for (std::size_t I = 0; I < AText.size(); ++I) {
    const int B = UnicodeToAnsiChar(AText[I]);
    // One byte per code unit, so a surrogate pair turns into two question marks.
    Result[I] = static_cast<char>(B < 0 ? '?' : B);
  }
  return Result;
}

UString AsciiToUString(std::string_view AText) {
  UString Result(AText.size(), u'\0');
  for (std::size_t I = 0; I < AText.size(); ++I) {
    Result[I] = static_cast<unsigned char>(AText[I]);
  }
  return Result;
}

// --- Exact and ASCII comparisons ------------------------------------------------------

int CompareStr(UStringView A, UStringView B) {
  // Reduces the library's result, of which only the sign is defined, to -1, 0 or 1. The order is
  // by code unit, so surrogate pairs sort before U+E000 to U+FFFF.
  const int R = A.compare(B);
  return R < 0 ? -1 : (R > 0 ? 1 : 0);
}

UString UpperCase(UStringView AText) {
  UString Result(AText);
  for (auto& C : Result) {
    C = AsciiUpper(C);
  }
  return Result;
}

UString LowerCase(UStringView AText) {
  UString Result(AText);
  for (auto& C : Result) {
    C = AsciiLower(C);
  }
  return Result;
}

int CompareText(UStringView A, UStringView B) {
  const std::size_t N = std::min(A.size(), B.size());
  for (std::size_t I = 0; I < N; ++I) {
    // Folding upwards also fixes the order against the characters between Z and a: an underscore
    // sorts after all letters here, but would sort before them if folded down.
    const char16_t CA = AsciiUpper(A[I]);
    const char16_t CB = AsciiUpper(B[I]);
    if (CA != CB) {
      return CA < CB ? -1 : 1;
    }
  }
  return A.size() < B.size() ? -1 : (A.size() > B.size() ? 1 : 0);
}

bool SameText(UStringView A, UStringView B) {
  // Folding never changes the length, so differing sizes settle the answer without a scan.
  return A.size() == B.size() && CompareText(A, B) == 0;
}

bool StartsText(UStringView ASubText, UStringView AText) {
  // The size test must come first: substr would clip a shorter text here, and in EndsText the
  // subtraction would wrap around.
  return AText.size() >= ASubText.size() && SameText(AText.substr(0, ASubText.size()), ASubText);
}

bool EndsText(UStringView ASubText, UStringView AText) {
  return AText.size() >= ASubText.size() &&
         SameText(AText.substr(AText.size() - ASubText.size()), ASubText);
}

// --- Locale-aware ------------------------------------------------------------------------

namespace {

// A collator per thread and strength: ICU collators are cheap to clone and this
// keeps comparisons free of locks.
icu::Collator& GermanCollator(bool AIgnoreCase) {
  struct Holder {
    std::unique_ptr<icu::Collator> Collator;
    explicit Holder(icu::Collator::ECollationStrength AStrength) {
      UErrorCode Status = U_ZERO_ERROR;
      Collator.reset(icu::Collator::createInstance(icu::Locale::getGermany(), Status));
      if (U_FAILURE(Status) || !Collator) {
        Collator.reset(icu::Collator::createInstance(icu::Locale::getRoot(), Status));
      }
      Collator->setStrength(AStrength);
    }
  };
  // Tertiary strength tells case apart; secondary ignores case but still separates accents, so "a"
  // and "ä" stay different. Both are built on a thread's first call, and the returned reference
  // belongs to that thread.
  thread_local Holder Exact(icu::Collator::TERTIARY);
  thread_local Holder Folded(icu::Collator::SECONDARY);
  return *(AIgnoreCase ? Folded : Exact).Collator;
}

int Collate(UStringView A, UStringView B, bool AIgnoreCase) {
  UErrorCode Status = U_ZERO_ERROR;
  const UCollationResult R = GermanCollator(AIgnoreCase)
                                 .compare(A.data(), static_cast<int32_t>(A.size()), B.data(),
                                          static_cast<int32_t>(B.size()), Status);
  // Only the case-sensitive mode breaks ties. With case ignored, 0 must remain possible for
  // different texts, because AnsiSameText relies on it.
  if (R == UCOL_EQUAL && !AIgnoreCase) {
    // Distinct texts that collate alike still need a stable order.
    return CompareStr(A, B);
  }
  return R == UCOL_LESS ? -1 : (R == UCOL_GREATER ? 1 : 0);
}

} // namespace

int AnsiCompareStr(UStringView A, UStringView B) {
  return Collate(A, B, false);
}

int AnsiCompareText(UStringView A, UStringView B) {
  return Collate(A, B, true);
}

bool AnsiSameText(UStringView A, UStringView B) {
  return AnsiCompareText(A, B) == 0;
}

// Per code unit, like the platform's character mapping: lengths never change
// (so "ß" stays "ß").
UString AnsiUpperCase(UStringView AText) {
  UString Result(AText);
  for (auto& C : Result) {
    // A surrogate half has no case of its own, so letters beyond U+FFFF keep their case.
    if (C < 0xD800 || C > 0xDFFF) {
      C = static_cast<char16_t>(u_toupper(C));
    }
  }
  return Result;
}

UString AnsiLowerCase(UStringView AText) {
  UString Result(AText);
  for (auto& C : Result) {
    if (C < 0xD800 || C > 0xDFFF) {
      C = static_cast<char16_t>(u_tolower(C));
    }
  }
  return Result;
}

// --- Trimming and positions -------------------------------------------------------------

UString TrimLeft(UStringView AText) {
  std::size_t I = 0;
  while (I < AText.size() && AText[I] <= u' ') {
    ++I;
  }
  return UString(AText.substr(I));
}

UString TrimRight(UStringView AText) {
  std::size_t N = AText.size();
  while (N > 0 && AText[N - 1] <= u' ') {
    --N;
  }
  return UString(AText.substr(0, N));
}

UString Trim(UStringView AText) {
  // The temporary from TrimRight lives until the end of the full expression, long enough for
  // TrimLeft to copy from its view.
  return TrimLeft(TrimRight(AText));
}

std::size_t Pos(UStringView ASubText, UStringView AText, std::size_t AOffset) {
  // An empty search text is never found, although find would match it at once. Rejecting offset 0
  // also keeps the subtraction below from wrapping.
  if (ASubText.empty() || AOffset < 1 || AOffset > AText.size()) {
    return 0;
  }
  const std::size_t P = AText.find(ASubText, AOffset - 1);
  // The result counts from the start of the text, not from AOffset: searching "a" in "banana" from
  // 3 gives 4.
  return P == UStringView::npos ? 0 : P + 1;
}

UString Copy(UStringView AText, std::ptrdiff_t AIndex, std::ptrdiff_t ACount) {
  // A start before the text moves to 1 without shortening ACount, so index -1 and count 2 on "abc"
  // give "ab".
  if (AIndex < 1) {
    AIndex = 1;
  }
  const auto Size = static_cast<std::ptrdiff_t>(AText.size());
  if (AIndex > Size || ACount <= 0) {
    return UString();
  }
  // Compares ACount with what remains rather than adding it to AIndex, so a huge count cannot
  // overflow. For six units, index 5 and count 100 leave 2.
  const std::ptrdiff_t N = std::min(ACount, Size - AIndex + 1);
  return UString(AText.substr(static_cast<std::size_t>(AIndex - 1), static_cast<std::size_t>(N)));
}

// --- Numbers ---------------------------------------------------------------------------------

UString UIntToStr(std::uint64_t AValue) {
  // The largest 64-bit value has 20 digits, so the buffer suffices. Digits arrive lowest first and
  // are copied out backwards; the do loop makes zero print as "0".
  char16_t Buf[24];
  int N = 0;
  do {
    Buf[N++] = static_cast<char16_t>(u'0' + AValue % 10);
    AValue /= 10;
  } while (AValue != 0);
  UString Result;
  Result.reserve(static_cast<std::size_t>(N));
  while (N > 0) {
    Result.push_back(Buf[--N]);
  }
  return Result;
}

UString IntToStr(std::int64_t AValue) {
  if (AValue < 0) {
    // Negating in unsigned arithmetic also handles the smallest value, whose magnitude does not
    // fit in int64_t.
    return u"-" + UIntToStr(~static_cast<std::uint64_t>(AValue) + 1);
  }
  return UIntToStr(static_cast<std::uint64_t>(AValue));
}

UString IntToHex(std::uint64_t AValue, int ADigits) {
  static constexpr char16_t Digits[] = u"0123456789ABCDEF";
  UString Result;
  do {
    Result.insert(Result.begin(), Digits[AValue & 15]);
    AValue >>= 4;
  } while (AValue != 0);
  // ADigits only pads and never truncates: 255 with 4 gives "00FF", while 255 with 1 stays "FF".
  while (static_cast<int>(Result.size()) < ADigits) {
    Result.insert(Result.begin(), u'0');
  }
  return Result;
}

namespace {

// Parses into a magnitude with sign; hexadecimal texts are taken as the bit
// pattern of the target width, as the platform's conversion did.
bool ParseInteger(UStringView AText, std::int64_t AMin, std::int64_t AMax, unsigned ABits,
                  std::int64_t& AValue) {
  // Order is fixed: blanks, sign, prefix, digits. Only U+0020 is skipped here, unlike in the trim
  // routines, and AValue is written only on success.
  std::size_t I = 0;
  while (I < AText.size() && AText[I] == u' ') {
    ++I;
  }
  bool Negative = false;
  if (I < AText.size() && (AText[I] == u'-' || AText[I] == u'+')) {
    Negative = AText[I] == u'-';
    ++I;
  }
  bool Hex = false;
  if (I < AText.size() && AText[I] == u'$') {
    Hex = true;
    ++I;
  } else if (I + 1 < AText.size() && AText[I] == u'0' &&
             (AText[I + 1] == u'x' || AText[I + 1] == u'X')) {
    Hex = true;
    I += 2;
  }
  // Rejects texts without digits, such as "", "-", "$" or "0x".
  if (I >= AText.size()) {
    return false;
  }
  std::uint64_t Magnitude = 0;
  // Largest magnitude accepted. Negative decimals may go one further, as -2147483648 does for 32
  // bits. Width 64 is handled apart because shifting a 64-bit value by 64 is undefined.
  const std::uint64_t Limit = Hex ? (ABits >= 64 ? std::numeric_limits<std::uint64_t>::max()
                                                 : ((std::uint64_t{1} << ABits) - 1))
                                  : static_cast<std::uint64_t>(AMax) + (Negative ? 1 : 0);
  for (; I < AText.size(); ++I) {
    const char16_t C = AText[I];
    unsigned Digit;
    if (C >= u'0' && C <= u'9') {
      Digit = C - u'0';
    } else if (Hex && C >= u'a' && C <= u'f') {
      Digit = C - u'a' + 10;
    } else if (Hex && C >= u'A' && C <= u'F') {
      Digit = C - u'A' + 10;
    } else {
      return false;
    }
    const unsigned Base = Hex ? 16 : 10;
    // Tests before multiplying, so Magnitude never overflows. With limit 2147483647 and 214748364
    // read so far, a 7 passes but an 8 fails, as (2147483647 - 8) / 10 is 214748363.
    if (Magnitude > (Limit - Digit) / Base) {
      return false;
    }
    Magnitude = Magnitude * Base + Digit;
  }
  std::int64_t Value;
  if (Hex) {
    // The hex digits give the bit pattern of the target type.
    if (ABits >= 64) {
      Value = static_cast<std::int64_t>(Magnitude);
    } else {
      // With the top bit set the value is negative: $FFFFFFFF at 32 bits becomes 4294967295 -
      // 4294967296 = -1.
      const std::uint64_t SignBit = std::uint64_t{1} << (ABits - 1);
      Value = (Magnitude & SignBit) ? static_cast<std::int64_t>(Magnitude) -
                                          static_cast<std::int64_t>(std::uint64_t{1} << ABits)
                                    : static_cast<std::int64_t>(Magnitude);
    }
    // A minus sign negates the value after the bit pattern is read, so "-$FFFFFFFF" gives 1.
    if (Negative) {
      Value = static_cast<std::int64_t>(~static_cast<std::uint64_t>(Value) + 1);
    }
  } else {
    Value =
        Negative ? static_cast<std::int64_t>(~Magnitude + 1) : static_cast<std::int64_t>(Magnitude);
  }
  // Decimals already fit through Limit; this catches negated hex such as "-$80000000", which
  // becomes 2147483648 and exceeds the 32-bit maximum.
  if (Value < AMin || Value > AMax) {
    return false;
  }
  AValue = Value;
  return true;
}

} // namespace

bool TryStrToInt(UStringView AText, std::int32_t& AValue) {
  std::int64_t V;
  if (!ParseInteger(AText, std::numeric_limits<std::int32_t>::min(),
                    std::numeric_limits<std::int32_t>::max(), 32, V)) {
    return false;
  }
  // The narrowing loses nothing because the parser was given the 32-bit range. On failure AValue
  // keeps its old value.
  AValue = static_cast<std::int32_t>(V);
  return true;
}

bool TryStrToInt64(UStringView AText, std::int64_t& AValue) {
  return ParseInteger(AText, std::numeric_limits<std::int64_t>::min(),
                      std::numeric_limits<std::int64_t>::max(), 64, AValue);
}

std::int32_t StrToIntDef(UStringView AText, std::int32_t ADefault) {
  std::int32_t V;
  // The default stands in for malformed and out-of-range text alike; callers that must tell it
  // from a parsed value need TryStrToInt.
  return TryStrToInt(AText, V) ? V : ADefault;
}

std::int64_t StrToInt64Def(UStringView AText, std::int64_t ADefault) {
  std::int64_t V;
  return TryStrToInt64(AText, V) ? V : ADefault;
}

std::int32_t StrToInt(UStringView AText) {
  std::int32_t V;
  if (!TryStrToInt(AText, V)) {
    // Carries the text as given, blanks included, as the message argument.
    throw EConvertError(SInvalidInteger, {UString(AText)});
  }
  return V;
}

std::int64_t StrToInt64(UStringView AText) {
  std::int64_t V;
  if (!TryStrToInt64(AText, V)) {
    throw EConvertError(SInvalidInteger, {UString(AText)});
  }
  return V;
}

} // namespace velora
