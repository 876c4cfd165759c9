// Plain routines on UTF-16 text used across the system: the tokenizer idiom
// (split at the first or last of a set of delimiters), joining, replacing,
// trimming and removing character sets, dotted version comparison and the
// one-line font text.
//
// Positions are 1-based counts of UTF-16 code units, 0 meaning "none". A
// character set is a text whose code units are its members. No routine raises
// for any text and none keeps state.
#pragma once

#include "foundation/TesselText.h"
#include "platform/Graphics.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>

namespace velora {

// Position of the first code unit of AText that is a member of ADelimiters; a
// zero code unit never matches. 0 when there is none.
std::size_t FirstDelimiterPos(UStringView AText, UStringView ADelimiters);
// Position of the last such code unit; 0 when there is none.
std::size_t LastDelimiterPos(UStringView AText, UStringView ADelimiters);

// The text before the first delimiter; ARest receives the text after it (the
// delimiter is dropped). Without a delimiter: AText, and ARest becomes empty.
// AText is taken by value so that the same variable may be passed as AText and
// ARest to peel one token per call.
UString SplitAtFirst(UString AText, UStringView ADelimiters, UString& ARest);
// The text after the last delimiter; ARest receives the text before it. Without
// a delimiter: AText, and ARest becomes empty.
UString SplitAtLast(UString AText, UStringView ADelimiters, UString& ARest);

// ALeft + ASeparator + ARight when both sides are non-empty, else ALeft + ARight.
UString JoinNonEmpty(UStringView ALeft, UStringView ARight, UStringView ASeparator);
// AText repeated ACount times.
UString RepeatString(UStringView AText, std::uint16_t ACount);
// A copy of AText without ACount code units from position AIndex on. Nothing is
// removed when AIndex is outside 1..length or ACount <= 0; a count running past
// the end removes up to the end.
UString DeleteRange(UStringView AText, std::ptrdiff_t AIndex, std::ptrdiff_t ACount);

// Every occurrence of APattern replaced, left to right, without overlaps and
// without rescanning replaced text; an empty pattern changes nothing.
// Exact comparison.
UString ReplaceAll(UStringView AText, UStringView APattern, UStringView AReplacement);
// The same with ASCII case folding (only a-z/A-Z); unmatched text keeps its case.
UString ReplaceAllText(UStringView AText, UStringView APattern, UStringView AReplacement);

// Whether AText equals one of the values with ASCII case folding.
bool TextInArray(UStringView AText, std::initializer_list<UStringView> AValues);
bool TextInArray(UStringView AText, std::span<const UString> AValues);

// AText without any code unit that is a member of AChars.
UString RemoveChars(UStringView AText, UStringView AChars);
// AText without the leading run of members of AChars.
UString TrimLeftChars(UStringView AText, UStringView AChars);
// AText without the trailing run of members of AChars.
UString TrimRightChars(UStringView AText, UStringView AChars);
// Both runs removed.
UString TrimChars(UStringView AText, UStringView AChars);

// "[" + member names joined by "," + "]", in the order Bold, Italic, Underline,
// StrikeOut; "[]" for the empty set.
UString FontStyleToText(TFontStyles AStyle);
// The styles named in a text such as "[Bold,Italic]" or "(italic; BOLD)": the
// brackets around it and then the blanks are dropped, tokens are separated by
// "," or ";" and compared with ASCII case folding, unknown tokens are ignored
// and an empty token ends the list.
TFontStyles TextToFontStyle(UStringView AText);
// "name, size, $colour, [styles]", e.g. "Arial, 10, $0, [Bold,Italic]"; the
// colour as upper-case hexadecimal digits of its 32-bit value.
UString FontToText(const TFont& AFont);
// Applies a font text to AFont and returns it. Fields that are empty or cannot
// be converted keep the font's current value, so a text made by FontToText
// gives back the same name, size, colour and styles.
TFont& TextToFont(UStringView AText, TFont& AFont);

// Compares dotted versions part by part as signed 32-bit numbers, at most four
// parts; an empty, missing, non-numeric or out-of-range part counts as 0. The
// result is the difference of the first parts that differ (clamped to the int
// range), 0 when the first four parts are equal.
int CompareVersions(UStringView AVersionA, UStringView AVersionB);

// Every code unit replaced by its 16-bit complement; applying it twice gives
// the text back.
UString InvertChars(UStringView AText);

} // namespace velora
