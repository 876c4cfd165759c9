/*
 * Makes the small texts that pages, exports and request handling are put together from: colours,
 * tags, CSS numbers, dates, footers and coded request values. The colour routines build on each
 * other, from ColorToRGB through ColorToHTML to ColorToCSS, and the tag and footer routines rely
 * on JoinNonEmpty to leave out separators beside empty parts. Date texts all start from LocalNow,
 * which converts the caller's clock. DecodeURLText runs DecodePercentText first and then tests
 * whether its result is itself UTF-8 read as ANSI characters.
 */
#include "publishing/VELPublishHelpers.h"

#include "foundation/TesselExceptions.h"
#include "foundation/TesselFormat.h"
#include "foundation/TesselStrUtils.h"

#include <openssl/evp.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <system_error>

namespace velora {

namespace {

constexpr TColor Rgb(std::uint32_t R, std::uint32_t G, std::uint32_t B) {
  // Red goes into the lowest byte and blue into the third: Rgb(0, 120, 215) is 0x00D77800.
  return static_cast<TColor>(R | G << 8 | B << 16);
}

// The system colours as the platform sets them up by default, by index.
// Pages are made on a server without a desktop, so the defaults are what a
// system colour stands for there.
constexpr std::array<TColor, 31> SystemColors = {
    Rgb(200, 200, 200), // 0 scroll bar
    Rgb(0, 0, 0),       // 1 desktop
    Rgb(153, 180, 209), // 2 active caption
    Rgb(191, 205, 219), // 3 inactive caption
    Rgb(240, 240, 240), // 4 menu
    Rgb(255, 255, 255), // 5 window
    Rgb(100, 100, 100), // 6 window frame
    Rgb(0, 0, 0),       // 7 menu text
    Rgb(0, 0, 0),       // 8 window text
    Rgb(0, 0, 0),       // 9 caption text
    Rgb(180, 180, 180), // 10 active border
    Rgb(244, 247, 252), // 11 inactive border
    Rgb(171, 171, 171), // 12 application workspace
    Rgb(0, 120, 215),   // 13 highlight
    Rgb(255, 255, 255), // 14 highlight text
    Rgb(240, 240, 240), // 15 button face
    Rgb(160, 160, 160), // 16 button shadow
    Rgb(109, 109, 109), // 17 grey text
    Rgb(0, 0, 0),       // 18 button text
    Rgb(0, 0, 0),       // 19 inactive caption text
    Rgb(255, 255, 255), // 20 button highlight
    Rgb(105, 105, 105), // 21 3D dark shadow
    Rgb(227, 227, 227), // 22 3D light
    Rgb(0, 0, 0),       // 23 tooltip text
    Rgb(255, 255, 225), // 24 tooltip background
    Rgb(0, 0, 0),       // 25 (none)
    Rgb(0, 102, 204),   // 26 hot-tracked item
    Rgb(185, 209, 234), // 27 active caption gradient
    Rgb(215, 228, 242), // 28 inactive caption gradient
    Rgb(51, 153, 255),  // 29 menu highlight
    Rgb(240, 240, 240), // 30 menu bar
};

constexpr char16_t UpperHex[] = u"0123456789ABCDEF";

int HexValue(char16_t C) {
  if (C >= u'0' && C <= u'9') {
    return C - u'0';
  }
  if (C >= u'A' && C <= u'F') {
    return C - u'A' + 10;
  }
  if (C >= u'a' && C <= u'f') {
    return C - u'a' + 10;
  }
  // No digit has a negative value, so callers can use the sign to detect a character that is not
  // hexadecimal.
  return -1;
}

void AppendHexByte(UString& AText, std::uint32_t AByte) {
  AText += UpperHex[(AByte >> 4) & 0x0F];
  AText += UpperHex[AByte & 0x0F];
}

// The date-time text of the footer lines.
UString FooterDateTime(const TTesselClock& AClock) {
  return FormatDateTime(u"dd-mm-yyyy hh:mm", LocalNow(AClock));
}

} // namespace

// --- Colours --------------------------------------------------------------------------------

TColor ColorToRGB(TColor AColor) {
  // System colours have the top bit set and are negative as a signed value. VELDefaultColor is
  // positive and passes through unchanged.
  if (AColor >= 0) {
    return AColor;
  }
  // VELWindowColor, 0xFF000005, gives index 5 and so white. The low byte can reach 255 while the
  // table ends at 30, hence the size check below.
  const std::size_t Index = static_cast<std::uint32_t>(AColor) & 0xFF;
  return Index < SystemColors.size() ? SystemColors[Index] : clBlack;
}

UString ColorToHTML(TColor AColor) {
  const auto RGB = static_cast<std::uint32_t>(ColorToRGB(AColor));
  UString Result = u"#";
  // The lowest byte is red and is written first, which turns the stored order round: 0x00D77800
  // becomes "#0078D7".
  AppendHexByte(Result, RGB & 0xFF);
  AppendHexByte(Result, (RGB >> 8) & 0xFF);
  AppendHexByte(Result, (RGB >> 16) & 0xFF);
  return Result;
}

UString ColorToCSS(TColor AColor) {
  // Tested before the conversion, because the low three bytes of this value are zero and would
  // come out as "#000000".
  if (AColor == VELDefaultColor) {
    return u"inherited";
  }
  return ColorToHTML(AColor);
}

// --- HTML and CSS pieces ----------------------------------------------------------------------

UString MakeLink(UStringView AAddress, UStringView ACaption, bool ANewWindow) {
  if (AAddress.empty()) {
    return UString(ACaption);
  }
  UString Result = u"<a href=\"";
  // Address and caption are inserted as they are, so the caller passes them already in markup
  // form.
  Result += AAddress;
  // The two blanks are what the pages have always carried.
  Result += ANewWindow ? u"\"  target=_blank>" : u"\">";
  Result += ACaption;
  Result += u"</a>";
  return Result;
}

UString FontStyleText(TFontStyles AStyle) {
  return AStyle.Contains(TFontStyle::fsItalic) ? u"italic;" : u"normal;";
}

UString FontWeightText(TFontStyles AStyle) {
  return AStyle.Contains(TFontStyle::fsBold) ? u"bold;" : u"normal;";
}

UString CSSDeclaration(UStringView AName, UStringView AValue, UStringView AUnit) {
  UString Result = u" ";
  Result += AName;
  Result += u':';
  Result += AValue;
  Result += AUnit;
  Result += u';';
  return Result;
}

UString StyleAttribute(UStringView ADeclarations) {
  UString Result = u" style=\"";
  Result += ADeclarations;
  Result += u'"';
  return Result;
}

UString HTMLTag(UStringView ATagName, UStringView AAttributes) {
  return u"<" + JoinNonEmpty(ATagName, AAttributes, u" ") + u">";
}

UString HTMLTagWithIdClass(UStringView ATagName, UStringView AClass, UStringView AAttributes,
                           UStringView AnId) {
  UString Attributes;
  if (!AnId.empty()) {
    // The leading blank belongs to the id text, and HTMLTag adds another: tag "td", id "x" and
    // class "c" give <td  id="x" class="c">.
    Attributes = u" id=\"" + UString(AnId) + u"\"";
  }
  if (!AClass.empty()) {
    Attributes = JoinNonEmpty(Attributes, u"class=\"" + UString(AClass) + u"\"", u" ");
  }
  Attributes = JoinNonEmpty(Attributes, AAttributes, u" ");
  return HTMLTag(ATagName, Attributes);
}

UString FloatToCSS(double AValue) {
  // NaN and the infinities are handled first, since their text has no digits or exponent for the
  // steps below to take apart.
  if (std::isnan(AValue)) {
    return u"NAN";
  }
  if (std::isinf(AValue)) {
    return AValue > 0 ? u"INF" : u"-INF";
  }
  constexpr int Significant = 15;
  constexpr int Decimals = 3;
  // d.dddddddddddddde[+-]x: the digits and the place of the first one.
  char Buffer[40];
  // The sign is left off here and put back at the end. One digit before the point and 14 after it
  // make the 15 significant digits.
  const std::to_chars_result Written =
      std::to_chars(Buffer, Buffer + sizeof Buffer, std::fabs(AValue),
                    std::chars_format::scientific, Significant - 1);
  if (Written.ec != std::errc()) {
    return u"0";
  }
  const std::string Text(Buffer, Written.ptr);
  const std::size_t E = Text.find('e');
  // Position 1 holds the point and is skipped: "1.25...e+01" gives the digits "125..." with
  // exponent 1.
  std::string Digits = Text.substr(0, 1) + Text.substr(2, E - 2);
  int Exponent = 0;
  // from_chars accepts a minus but no plus, so a plus is stepped over.
  if (std::from_chars(Text.data() + E + (Text[E + 1] == '+' ? 2 : 1), Text.data() + Text.size(),
                      Exponent)
          .ec != std::errc()) {
    return u"0";
  }

  // Digit I stands for the place Exponent - I; the places down to -Decimals
  // stay, the next one rounds half away from zero.
  const int Kept = Exponent + 1 + Decimals;
  // Below 0.0001 even the first digit lies beyond the rounding place, so nothing is left and the
  // result is "0".
  if (Kept < 0) {
    Digits.clear();
  } else if (Kept < static_cast<int>(Digits.size())) {
    const bool RoundUp = Digits[static_cast<std::size_t>(Kept)] >= '5';
    Digits.resize(static_cast<std::size_t>(Kept));
    if (RoundUp) {
      // The carry runs left through the nines: 1.9996 keeps "1999", which becomes "2000" and
      // finally "2".
      int I = Kept - 1;
      for (; I >= 0 && Digits[static_cast<std::size_t>(I)] == '9'; --I) {
        Digits[static_cast<std::size_t>(I)] = '0';
      }
      if (I >= 0) {
        ++Digits[static_cast<std::size_t>(I)];
      } else {
        // The carry passed the first digit, so a new one goes in front and the exponent grows:
        // 9.9996 becomes 10. This also covers 0.0005, where no digit was kept: the inserted 1 at
        // exponent -3 gives 0.001.
        Digits.insert(Digits.begin(), '1');
        ++Exponent;
      }
    }
  }
  const auto DigitAt = [&](int APlace) -> char {
    // Places outside the kept digits read as 0. That fills the zeros after the point in 0.001 and
    // the end of integers longer than 15 digits.
    const int Index = Exponent - APlace;
    return Index >= 0 && Index < static_cast<int>(Digits.size())
               ? Digits[static_cast<std::size_t>(Index)]
               : '0';
  };

  std::string Integer;
  for (int Place = Exponent; Place >= 0; --Place) {
    Integer += DigitAt(Place);
  }
  // With a negative exponent the loop above does not run, and the zero before the point must be
  // supplied.
  if (Integer.empty()) {
    Integer = "0";
  }
  std::string Fraction;
  for (int Place = -1; Place >= -Decimals; --Place) {
    Fraction += DigitAt(Place);
  }
  while (!Fraction.empty() && Fraction.back() == '0') {
    Fraction.pop_back();
  }
  std::string Result = Integer;
  if (!Fraction.empty()) {
    Result += '.' + Fraction;
  }
  // Decided on the finished text, so that -0.0001 gives "0" and not "-0".
  if (AValue < 0 && Result != "0") {
    Result.insert(Result.begin(), '-');
  }
  return AsciiToUString(Result);
}

UString TimeRangeTitle(TDateTime AStart, TDateTime AEnd) {
  return u"title=\"" +
         Format(LoadResString(SVELZeitspanneTitel),
                {FormatDateTime(u"hh:mm", AStart), FormatDateTime(u"hh:mm", AEnd)}) +
         u"\"";
}

// --- Template lines ---------------------------------------------------------------------------

TDateTime LocalNow(const TTesselClock& AClock) {
  // Moves the clock's count from 1970 to the day zero of TDateTime. The cast comes before the
  // multiplication because the product, about 2.2 million million, does not fit 32 bits.
  constexpr std::int64_t UnixDeltaMSecs = static_cast<std::int64_t>(UnixDateDelta) * MSecsPerDay;
  return UtcToLocal(MSecsToDateTime(AClock.UtcMilliseconds() + UnixDeltaMSecs));
}

UString ReplaceDatePlaceholder(UStringView ALine, UStringView AName, UStringView ADelimiter,
                               const TTesselClock& AClock) {
  const UString Key = UpperCase(UString(ADelimiter) + UString(AName));
  // An empty key would be found at position 0 again and again, and the loop would never end.
  if (Key.empty()) {
    return UString(ALine);
  }
  const UString Delimiter = UpperCase(ADelimiter);
  // Read once, so that all placeholders of the line show the same moment.
  const TDateTime Now = LocalNow(AClock);
  UString Result;
  UString Rest(ALine);
  for (;;) {
    // The search runs on an upper-case copy, but the position is used on Rest itself, which keeps
    // the original case of the text and of the date pattern.
    const std::size_t At = UpperCase(Rest).find(Key);
    if (At == UString::npos) {
      Result += Rest;
      return Result;
    }
    Result.append(Rest, 0, At);
    // The key is removed before its closing delimiter is looked for, so every round shortens Rest,
    // even when the delimiter is empty. Replaced text goes to Result and is not searched again.
    Rest.erase(0, At + Key.size());
    const std::size_t End = UpperCase(Rest).find(Delimiter);
    if (End == UString::npos) {
      continue; // the key had no closing delimiter: it is dropped
    }
    // Up to and including the first character of the delimiter (an empty
    // delimiter closes every key at once).
    const std::size_t PieceLength = Delimiter.empty() ? 0 : End + 1;
    // With "%" as delimiter, "%NOW%" leaves the piece "%" and gets the default form. "%NOWdd.mm%"
    // leaves "dd.mm%", whose last character is cut off to get the pattern.
    const UString Piece = Rest.substr(0, PieceLength);
    if (Piece == ADelimiter) {
      Result += FormatDateTime(u"yyyy-mm-dd", Now);
    } else {
      Result += FormatDateTime(UStringView(Piece).substr(0, Piece.size() - 1), Now);
    }
    Rest.erase(0, PieceLength);
  }
}

UString ReplaceDatePlaceholderInLines(TStrings& ALines, UStringView AName, UStringView ADelimiter,
                                      const TTesselClock& AClock) {
  for (std::int32_t I = 0; I < ALines.Count(); ++I) {
    // Each line reads the clock for itself; only placeholders within one line are sure to share a
    // moment.
    ALines.Put(I, ReplaceDatePlaceholder(ALines[I], AName, ADelimiter, AClock));
  }
  return ALines.Text();
}

UString ReplacePlaceholderInLines(TStrings& ALines, UStringView APlaceholder, UStringView AValue,
                                  UStringView ADefault) {
  // Chosen once for the whole list. The view points into the caller's text, which must not change
  // while the lines are written back.
  const UStringView Value = AValue.empty() ? ADefault : AValue;
  for (std::int32_t I = 0; I < ALines.Count(); ++I) {
    ALines.Put(I, ReplaceAllText(ALines[I], APlaceholder, Value));
  }
  return ALines.Text();
}

// --- Footer lines -----------------------------------------------------------------------------

UString FooterLineWithLink(UStringView AAddress, UStringView ACaption, UStringView AText,
                           const TTesselClock& AClock) {
  // Without an address MakeLink gives the bare caption, and when that is empty too its separator
  // disappears with it.
  return JoinNonEmpty(
      JoinNonEmpty(FooterDateTime(AClock), MakeLink(AAddress, ACaption, true), u" | "), AText,
      u" | ");
}

UString FooterLine(UStringView ACaption, UStringView AText, const TTesselClock& AClock) {
  return JoinNonEmpty(JoinNonEmpty(FooterDateTime(AClock), ACaption, u" | "), AText, u" | ");
}

// --- Request values ---------------------------------------------------------------------------

UString EncodeURLText(UStringView AText) {
  const std::string Bytes = ToUtf8(AText);
  UString Result;
  Result.reserve(Bytes.size());
  for (const char Byte : Bytes) {
    // Plain char may be signed; the cast gives each byte its value from 0 to 255 for the
    // comparisons and the hexadecimal digits.
    const auto B = static_cast<unsigned char>(Byte);
    if ((B >= 'A' && B <= 'Z') || (B >= 'a' && B <= 'z') || (B >= '0' && B <= '9') || B == '-' ||
        B == '.' || B == '_' || B == '~') {
      Result += static_cast<char16_t>(B);
    } else {
      // Works byte by byte, so one character can give several escapes: "ö" is C3 B6 in UTF-8 and
      // becomes "%C3%B6".
      Result += u'%';
      AppendHexByte(Result, B);
    }
  }
  return Result;
}

UString DecodePercentText(UStringView AText) {
  UString Result;
  Result.reserve(AText.size());
  std::string Bytes; // the run of escapes not yet read as UTF-8
  const auto Flush = [&] {
    // A character may be spread over several escapes, so the bytes are read as UTF-8 only when
    // their run ends. Decoding "%C3" and "%B6" separately would lose the "ö".
    if (!Bytes.empty()) {
      Result += FromUtf8(Bytes);
      Bytes.clear();
    }
  };
  std::size_t I = 0;
  while (I < AText.size()) {
    const char16_t C = AText[I];
    if (C == u'%') {
      // Tested before the hexadecimal digits, because the second "%" would otherwise count as an
      // invalid digit and raise.
      if (I + 1 < AText.size() && AText[I + 1] == u'%') {
        Flush();
        Result += u'%';
        I += 2;
        continue;
      }
      // A digit beyond the end counts as -1, so an escape that is cut off takes the same way as a
      // malformed one.
      const int High = I + 1 < AText.size() ? HexValue(AText[I + 1]) : -1;
      const int Low = I + 2 < AText.size() ? HexValue(AText[I + 2]) : -1;
      if (High < 0 || Low < 0) {
        throw EConvertError(SVELURLDecodeError, {static_cast<std::int64_t>(I + 1)});
      }
      Bytes += static_cast<char>(High << 4 | Low);
      I += 3;
      continue;
    }
    // Pending bytes go out before the literal character, or the two would change places in the
    // result.
    Flush();
    Result += C == u'+' ? u' ' : C;
    ++I;
  }
  // A text that ends in an escape still has its last run waiting here.
  Flush();
  return Result;
}

UString DecodeURLText(UStringView AText) {
  UString First = DecodePercentText(AText);
  std::string Ansi;
  Ansi.reserve(First.size());
  for (const char16_t C : First) {
    // For "J%C3%83%C2%B6rg" the first decode holds the characters C3 and B6, whose ANSI bytes
    // spell "ö". One character outside the code page rules out a second encoding, and the first
    // decode is returned.
    const int Byte = UnicodeToAnsiChar(C);
    if (Byte < 0) {
      return First;
    }
    Ansi += static_cast<char>(Byte);
  }
  // Text encoded once usually stops here: the "ö" of "Jörg" is the single byte F6, which is not
  // valid UTF-8. Pure ASCII passes and comes out unchanged.
  if (!IsValidUtf8(Ansi)) {
    return First;
  }
  return FromUtf8(Ansi);
}

UString MD5Hex(UStringView AText) {
  const std::string Bytes = ToUtf8(AText);
  // Sized for the largest digest the library has; Length then tells how many bytes were written,
  // 16 for MD5.
  unsigned char Digest[EVP_MAX_MD_SIZE];
  unsigned int Length = 0;
  if (EVP_Digest(Bytes.data(), Bytes.size(), Digest, &Length, EVP_md5(), nullptr) != 1) {
    throw ETesselException(SVELMD5Error);
  }
  constexpr char16_t LowerHex[] = u"0123456789abcdef";
  UString Result;
  Result.reserve(2 * Length);
  for (unsigned int I = 0; I < Length; ++I) {
    // The high half of each byte comes first, so the byte 0x0A gives "0a" with its leading zero.
    Result += LowerHex[Digest[I] >> 4];
    Result += LowerHex[Digest[I] & 0x0F];
  }
  return Result;
}

} // namespace velora
