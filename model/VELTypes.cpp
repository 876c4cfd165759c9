/*
 * Converts week and half-year sets, GUIDs, codes and markup to and from their text forms. The week
 * and half-year routines are thin wrappers over one pair of templates, so both texts follow the
 * same rule and differ only in length. WebEncode works in two passes, first through the ANSI code
 * page and then into URL form, using the small character helpers above it. Nothing here keeps
 * state between calls.
 */
#include "model/VELTypes.h"

#include "foundation/TesselDateTime.h"

#include <string>

namespace velora {

namespace {

// Starts from N zeros and sets the members, so position K - 1 stands for number K: {1, 3} with N =
// 6 gives "101000".
template <int N> UString SetToText(TVELNumberSet<N> ASet) {
  UString Result(static_cast<std::size_t>(N), u'0');
  for (int K = 1; K <= N; ++K) {
    if (ASet.Contains(K)) {
      Result[static_cast<std::size_t>(K - 1)] = u'1';
    }
  }
  return Result;
}

// The length is checked before any character is read, so a short text never leads to an index past
// its end. A text of the wrong length gives the same empty set as a text of N zeros.
template <int N> TVELNumberSet<N> TextToSet(UStringView AText) {
  TVELNumberSet<N> Result;
  if (AText.size() != static_cast<std::size_t>(N)) {
    return Result;
  }
  for (int K = 1; K <= N; ++K) {
    if (AText[static_cast<std::size_t>(K - 1)] == u'1') {
      Result.Include(K);
    }
  }
  return Result;
}

bool IsHighSurrogate(char16_t C) {
  return C >= 0xD800 && C <= 0xDBFF;
}
bool IsLowSurrogate(char16_t C) {
  return C >= 0xDC00 && C <= 0xDFFF;
}

// The character as the ANSI code page gives it back: itself when the code page
// has it, else the code page's replacement "?".
char16_t ThroughAnsi(char16_t AChar) {
  const int Byte = UnicodeToAnsiChar(AChar);
  if (Byte < 0) {
    return u'?';
  }
  const char Ansi = static_cast<char>(Byte);
  return AnsiToUnicode(std::string_view(&Ansi, 1))[0];
}

bool StaysInURL(char16_t C) {
  if ((C >= u'A' && C <= u'Z') || (C >= u'a' && C <= u'z') || (C >= u'0' && C <= u'9')) {
    return true;
  }
  switch (C) {
  case u'!':
  case u'$':
  case u'\'':
  case u'(':
  case u')':
  case u'*':
  case u'-':
  case u'.':
  case u'_':
  case u'@':
    return true;
  default:
    return false;
  }
}

void AppendEscapedByte(UString& AResult, unsigned char AByte) {
  static constexpr char16_t Digits[] = u"0123456789ABCDEF";
  AResult += u'%';
  AResult += Digits[AByte >> 4];
  AResult += Digits[AByte & 0x0F];
}

} // namespace

UString WeeksToText(TVELWeeks AWeeks) {
  return SetToText(AWeeks);
}

TVELWeeks TextToWeeks(UStringView AText) {
  return TextToSet<TVELWeeks::MaxNumber>(AText);
}

UString GewaehltToText(TVELGewaehlt AGewaehlt) {
  return SetToText(AGewaehlt);
}

TVELGewaehlt TextToGewaehlt(UStringView AText) {
  return TextToSet<TVELGewaehlt::MaxNumber>(AText);
}

// Empty inputs are widened before the intersection, so {3} with an empty set gives {3}. Two
// non-empty sets without a common week, such as {1} and {2}, do give the empty set, which a
// further call would read as all weeks.
TVELWeeks CombineWeeks(TVELWeeks A, TVELWeeks B) {
  const TVELWeeks All = TVELWeeks::All();
  return (A.IsEmpty() ? All : A) & (B.IsEmpty() ? All : B);
}

std::int32_t WeeksSortIndex(TVELWeeks AWeeks) {
  std::int32_t Result = 0;
  for (int W = 1; W <= TVELWeeks::MaxNumber; ++W) {
    if (AWeeks.Contains(W)) {
      Result += 56 * W;
    }
  }
  return Result;
}

std::int32_t DayToWeekdayIndex(TVELDay ADay) {
  return (static_cast<std::int32_t>(ADay) & 0x7F) % 7;
}

TVELDateTime MoveTimeToDay(TVELDateTime ATime, TVELDateTime ADay) {
  return CombineDateTime(ADay, ATime);
}

UString GUIDToText(const TGUID& AGuid) {
  return GUIDToString(AGuid).substr(1, 36);
}

UString WebEncode(UStringView AText) {
  // Through the code page first: what it lacks becomes "?", one per character.
  UString Ansi;
  Ansi.reserve(AText.size());
  for (std::size_t I = 0; I < AText.size(); ++I) {
    const char16_t C = AText[I];
    // The pair is tested before the single unit; otherwise each half would be converted alone and
    // one character would give two "?".
    if (IsHighSurrogate(C) && I + 1 < AText.size() && IsLowSurrogate(AText[I + 1])) {
      ++I;
      Ansi += u'?';
    } else {
      Ansi += ThroughAnsi(C);
    }
  }

  UString Result;
  Result.reserve(Ansi.size());
  // A "?" from the first pass is itself escaped, to "%3F". The euro sign survives the code page
  // and becomes "%E2%82%AC", its three UTF-8 bytes.
  for (const char16_t C : Ansi) {
    if (StaysInURL(C)) {
      Result += C;
    } else if (C == u' ') {
      Result += u'+';
    } else if (C < 0x80) {
      AppendEscapedByte(Result, static_cast<unsigned char>(C));
    } else {
      // Only characters of the code page are left, none of them a surrogate.
      for (const char Byte : ToUtf8(UStringView(&C, 1))) {
        AppendEscapedByte(Result, static_cast<unsigned char>(Byte));
      }
    }
  }
  return Result;
}

// One pass over the source, so the "&" of an inserted entity is not escaped again.
UString HTMLEscape(UStringView AText) {
  UString Result;
  Result.reserve(AText.size());
  for (const char16_t C : AText) {
    switch (C) {
    case u'&':
      Result += u"&amp;";
      break;
    case u'<':
      Result += u"&lt;";
      break;
    case u'>':
      Result += u"&gt;";
      break;
    case u'"':
      Result += u"&quot;";
      break;
    case u'\'':
      Result += u"&#39;";
      break;
    default:
      Result += C;
    }
  }
  return Result;
}

} // namespace velora
