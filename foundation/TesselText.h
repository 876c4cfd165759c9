// The one text type of the system and the routines every unit needs on it.
//
// Texts are UTF-16 (`UString`); lengths and positions count code units, exactly
// as the binary encoding, the hashes and the escapes count them. UTF-8 appears
// only at the edges (file names, XML, logs, process arguments).
//
// Three kinds of comparison exist and are never mixed:
//   exact          - code units (`CompareStr`, `==`);
//   ASCII-folding  - only A-Z fold to a-z (`CompareText`, `SameText`, `UpperCase`);
//   locale-aware   - German collation through ICU (`AnsiCompareText`, `AnsiCompareStr`).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velora {

using UString = std::u16string;
using UStringView = std::u16string_view;

// --- UTF-8 at the edges -------------------------------------------------------

// Lone surrogates become U+FFFD, since UTF-8 cannot carry them.
std::string ToUtf8(UStringView AText);
// Invalid bytes become U+FFFD (one per maximal invalid subpart); nothing after them is lost.
UString FromUtf8(std::string_view AText);
// Whether the bytes are well-formed UTF-8.
bool IsValidUtf8(std::string_view AText);

// --- Windows-1252, the system's ANSI code page ---------------------------------

UString AnsiToUnicode(std::string_view ABytes);
// Characters outside the code page become '?'.
std::string UnicodeToAnsi(UStringView AText);
// The code page byte for a character, or -1 when the code page lacks it.
int UnicodeToAnsiChar(char16_t AChar);

// --- Plain ASCII text helpers ---------------------------------------------------

// Widens 7-bit ASCII (literals, numbers); bytes above 127 are taken as Latin-1.
UString AsciiToUString(std::string_view AText);

// --- Exact comparison ----------------------------------------------------------

int CompareStr(UStringView A, UStringView B);
inline bool SameStr(UStringView A, UStringView B) {
  return A == B;
}

// --- ASCII case folding --------------------------------------------------------

inline char16_t AsciiUpper(char16_t C) {
  return (C >= u'a' && C <= u'z') ? static_cast<char16_t>(C - 32) : C;
}
inline char16_t AsciiLower(char16_t C) {
  return (C >= u'A' && C <= u'Z') ? static_cast<char16_t>(C + 32) : C;
}
UString UpperCase(UStringView AText);
UString LowerCase(UStringView AText);
int CompareText(UStringView A, UStringView B);
bool SameText(UStringView A, UStringView B);
bool StartsText(UStringView ASubText, UStringView AText);
bool EndsText(UStringView ASubText, UStringView AText);

// --- Locale-aware (German collation) --------------------------------------------

int AnsiCompareStr(UStringView A, UStringView B);
int AnsiCompareText(UStringView A, UStringView B);
bool AnsiSameText(UStringView A, UStringView B);
UString AnsiUpperCase(UStringView AText);
UString AnsiLowerCase(UStringView AText);

// --- Trimming (code units up to and including the blank) -------------------------

UString Trim(UStringView AText);
UString TrimLeft(UStringView AText);
UString TrimRight(UStringView AText);

// --- 1-based positions, as the system counts them --------------------------------

// Position of the first occurrence of ASubText in AText from 1, 0 when absent.
std::size_t Pos(UStringView ASubText, UStringView AText, std::size_t AOffset = 1);
// Copy of ACount code units from position AIndex (1-based), clipped to the text.
UString Copy(UStringView AText, std::ptrdiff_t AIndex, std::ptrdiff_t ACount);

// --- Numbers -----------------------------------------------------------------------

UString IntToStr(std::int64_t AValue);
UString UIntToStr(std::uint64_t AValue);
// Upper-case hexadecimal, at least ADigits digits.
UString IntToHex(std::uint64_t AValue, int ADigits);
// Decimal with optional sign, or hexadecimal after "$", "0x" or "0X"; leading blanks
// are allowed, nothing may follow. Out of range for the target type fails.
bool TryStrToInt(UStringView AText, std::int32_t& AValue);
bool TryStrToInt64(UStringView AText, std::int64_t& AValue);
std::int32_t StrToIntDef(UStringView AText, std::int32_t ADefault);
std::int64_t StrToInt64Def(UStringView AText, std::int64_t ADefault);
// Raise EConvertError ("'%s' ist kein gültiger Integerwert.").
std::int32_t StrToInt(UStringView AText);
std::int64_t StrToInt64(UStringView AText);

} // namespace velora
