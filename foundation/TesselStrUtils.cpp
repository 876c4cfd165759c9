/*
 * Edits and parses UTF-16 text through functions that share no state. Two membership tests serve
 * the delimiter searches and the character trimming. The searches give 1-based positions to the
 * two split functions, and SplitAtFirst drives the font and version parsers, which peel one field
 * per call from a shrinking remainder. Exact and case-folded replacement share one loop, and one
 * style table serves both writing and reading.
 */
#include "foundation/TesselStrUtils.h"

#include "foundation/TesselFormat.h"

#include <algorithm>
#include <limits>

namespace velora {

namespace {

bool IsMember(char16_t AChar, UStringView ASet) {
  return ASet.find(AChar) != UStringView::npos;
}

// Zero is rejected even when ADelimiters contains it. The trimming and removing functions call
// IsMember directly and do treat zero as a member if the set holds it.
bool IsDelimiter(char16_t AChar, UStringView ADelimiters) {
  return AChar != 0 && IsMember(AChar, ADelimiters);
}

// Replaces left to right in AText, finding occurrences in ASearchIn (AText
// itself, or its case-folded copy with the same positions).
UString ReplaceIn(UStringView AText, UStringView ASearchIn, UStringView APattern,
                  UStringView AReplacement) {
  // find would report an empty pattern at From without moving it, so the loop below would not end.
  if (APattern.empty()) {
    return UString(AText);
  }
  UString Result;
  Result.reserve(AText.size());
  std::size_t From = 0;
  for (;;) {
    const std::size_t At = ASearchIn.find(APattern, From);
    if (At == UStringView::npos) {
      Result.append(AText.substr(From));
      return Result;
    }
    Result.append(AText.substr(From, At - From));
    Result.append(AReplacement);
    // Continuing behind the match keeps matches from overlapping: replacing "aa" by "b" in "aaa"
    // matches at 0, resumes at 2, finds nothing more and gives "ba".
    From = At + APattern.size();
  }
}

// A decimal integer with optional sign and surrounding blanks.
bool TryDecimalToInt(UStringView AText, std::int32_t& AValue) {
  const UString Text = Trim(AText);
  std::size_t I = (!Text.empty() && (Text[0] == u'-' || Text[0] == u'+')) ? 1 : 0;
  if (I >= Text.size()) {
    return false;
  }
  // The digit check keeps out notations that TryStrToInt takes but a decimal field must not, such
  // as the "$" form used for colours.
  for (; I < Text.size(); ++I) {
    if (Text[I] < u'0' || Text[I] > u'9') {
      return false;
    }
  }
  return TryStrToInt(Text, AValue);
}

struct TStyleName {
  TFontStyle Style;
  UStringView Name;
};

// The table order fixes the order in which FontStyleToText writes the names. TextToFontStyle
// compares against the same entries, so a name added here is both written and read.
constexpr TStyleName StyleNames[] = {{TFontStyle::fsBold, u"Bold"},
                                     {TFontStyle::fsItalic, u"Italic"},
                                     {TFontStyle::fsUnderline, u"Underline"},
                                     {TFontStyle::fsStrikeOut, u"StrikeOut"}};

constexpr UStringView FieldSeparators = u",;";

} // namespace

std::size_t FirstDelimiterPos(UStringView AText, UStringView ADelimiters) {
  for (std::size_t I = 0; I < AText.size(); ++I) {
    if (IsDelimiter(AText[I], ADelimiters)) {
      return I + 1;
    }
  }
  return 0;
}

std::size_t LastDelimiterPos(UStringView AText, UStringView ADelimiters) {
  for (std::size_t I = AText.size(); I > 0; --I) {
    if (IsDelimiter(AText[I - 1], ADelimiters)) {
      return I;
    }
  }
  return 0;
}

UString SplitAtFirst(UString AText, UStringView ADelimiters, UString& ARest) {
  const std::size_t P = FirstDelimiterPos(AText, ADelimiters);
  if (P == 0) {
    ARest.clear();
    return AText;
  }
  // P is 1-based, so as an index it already points behind the delimiter. For "a,b" P is 2: ARest
  // becomes "b" and the text shrinks to "a". The remainder has to be copied before resize cuts it
  // off.
  ARest = AText.substr(P);
  AText.resize(P - 1);
  return AText;
}

UString SplitAtLast(UString AText, UStringView ADelimiters, UString& ARest) {
  const std::size_t P = LastDelimiterPos(AText, ADelimiters);
  if (P == 0) {
    ARest.clear();
    return AText;
  }
  ARest = AText.substr(0, P - 1);
  return AText.substr(P);
}

UString JoinNonEmpty(UStringView ALeft, UStringView ARight, UStringView ASeparator) {
  UString Result(ALeft);
  if (!ALeft.empty() && !ARight.empty()) {
    Result.append(ASeparator);
  }
  Result.append(ARight);
  return Result;
}

UString RepeatString(UStringView AText, std::uint16_t ACount) {
  UString Result;
  Result.reserve(AText.size() * ACount);
  for (std::uint16_t I = 0; I < ACount; ++I) {
    Result.append(AText);
  }
  return Result;
}

UString DeleteRange(UStringView AText, std::ptrdiff_t AIndex, std::ptrdiff_t ACount) {
  UString Result(AText);
  const auto Length = static_cast<std::ptrdiff_t>(AText.size());
  if (AIndex < 1 || AIndex > Length || ACount <= 0) {
    return Result;
  }
  // Capping the count by what is left avoids computing AIndex + ACount, which could overflow. With
  // length 5, index 4 and count 10, Available is 2 and the last two units go.
  const std::ptrdiff_t Available = Length - AIndex + 1;
  Result.erase(static_cast<std::size_t>(AIndex - 1),
               static_cast<std::size_t>(std::min(ACount, Available)));
  return Result;
}

UString ReplaceAll(UStringView AText, UStringView APattern, UStringView AReplacement) {
  return ReplaceIn(AText, AText, APattern, AReplacement);
}

UString ReplaceAllText(UStringView AText, UStringView APattern, UStringView AReplacement) {
  return ReplaceIn(AText, UpperCase(AText), UpperCase(APattern), AReplacement);
}

bool TextInArray(UStringView AText, std::initializer_list<UStringView> AValues) {
  return std::any_of(AValues.begin(), AValues.end(),
                     [AText](UStringView AValue) { return SameText(AText, AValue); });
}

bool TextInArray(UStringView AText, std::span<const UString> AValues) {
  return std::any_of(AValues.begin(), AValues.end(),
                     [AText](const UString& AValue) { return SameText(AText, AValue); });
}

UString RemoveChars(UStringView AText, UStringView AChars) {
  UString Result;
  Result.reserve(AText.size());
  for (const char16_t C : AText) {
    if (!IsMember(C, AChars)) {
      Result.push_back(C);
    }
  }
  return Result;
}

UString TrimLeftChars(UStringView AText, UStringView AChars) {
  std::size_t I = 0;
  while (I < AText.size() && IsMember(AText[I], AChars)) {
    ++I;
  }
  return UString(AText.substr(I));
}

UString TrimRightChars(UStringView AText, UStringView AChars) {
  std::size_t N = AText.size();
  while (N > 0 && IsMember(AText[N - 1], AChars)) {
    --N;
  }
  return UString(AText.substr(0, N));
}

UString TrimChars(UStringView AText, UStringView AChars) {
  return TrimLeftChars(TrimRightChars(AText, AChars), AChars);
}

UString FontStyleToText(TFontStyles AStyle) {
  UString Result = u"[";
  bool First = true;
  for (const TStyleName& Entry : StyleNames) {
    if (AStyle.Contains(Entry.Style)) {
      if (!First) {
        Result.push_back(u',');
      }
      Result.append(Entry.Name);
      First = false;
    }
  }
  Result.push_back(u']');
  return Result;
}

TFontStyles TextToFontStyle(UStringView AText) {
  TFontStyles Result;
  // Brackets come off the very ends before blanks do, so they must be the outermost characters,
  // which is why TextToFont trims its field first.
  UString Rest = Trim(TrimChars(AText, u"[()]"));
  for (;;) {
    const UString Token = Trim(SplitAtFirst(Rest, FieldSeparators, Rest));
    // An exhausted remainder yields an empty token, which is how the loop ends; "Bold,,Italic"
    // therefore stops after Bold.
    if (Token.empty()) {
      break;
    }
    for (const TStyleName& Entry : StyleNames) {
      if (SameText(Token, Entry.Name)) {
        Result.Include(Entry.Style);
      }
    }
  }
  return Result;
}

UString FontToText(const TFont& AFont) {
  return Format(u"%s, %d, $%x, %s",
                {AFont.Name, AFont.Size, static_cast<std::uint32_t>(AFont.Color),
                 FontStyleToText(AFont.Style)});
}

TFont& TextToFont(UStringView AText, TFont& AFont) {
  UString Rest(AText);
  const UString Name = Trim(SplitAtFirst(Rest, FieldSeparators, Rest));
  const UString Size = Trim(SplitAtFirst(Rest, FieldSeparators, Rest));
  const UString Color = Trim(SplitAtFirst(Rest, FieldSeparators, Rest));
  // The remainder is not split again, because the style list has the same separators inside: from
  // "Arial, 10, $0, [Bold,Italic]" it is "[Bold,Italic]".
  const UString Style = Trim(Rest);
  if (!Name.empty()) {
    AFont.Name = Name;
  }
  std::int32_t Value;
  if (!Size.empty() && TryDecimalToInt(Size, Value)) {
    AFont.Size = Value;
  }
  if (!Color.empty() && TryStrToInt(Color, Value)) {
    AFont.Color = Value;
  }
  if (!Style.empty()) {
    AFont.Style = TextToFontStyle(Style);
  }
  return AFont;
}

int CompareVersions(UStringView AVersionA, UStringView AVersionB) {
  UString RestA(AVersionA);
  UString RestB(AVersionB);
  for (int Round = 0; Round < 4; ++Round) {
    // A part that is not a 32-bit number counts as 0.
    const std::int32_t A = StrToIntDef(SplitAtFirst(RestA, u".", RestA), 0);
    // Both versions give up one part per round to stay in step. "1.10" against "1.9" is equal in
    // the first round and gives 10 - 9 = 1 in the second; an exhausted remainder yields 0, so
    // "1.2" equals "1.2.0".
    const std::int32_t B = StrToIntDef(SplitAtFirst(RestB, u".", RestB), 0);
    if (A != B) {
      // In 64 bits the difference cannot overflow; clamp it to the result type.
      const std::int64_t Difference = std::int64_t{A} - std::int64_t{B};
      return static_cast<int>(std::clamp<std::int64_t>(Difference, std::numeric_limits<int>::min(),
                                                       std::numeric_limits<int>::max()));
    }
  }
  return 0;
}

UString InvertChars(UStringView AText) {
  UString Result(AText);
  for (char16_t& C : Result) {
    // ~ works on the promoted int, so the cast cuts the result back to 16 bits: 0x0041 becomes
    // 0xFFBE.
    C = static_cast<char16_t>(~C);
  }
  return Result;
}

} // namespace velora
