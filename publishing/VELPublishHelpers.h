// Small pieces of HTML and CSS text that the page generators, the JSON export
// and the information server's request handler put together, the filling of
// date placeholders in template lines, the footer lines, and the decoding and
// hashing of request values. Every routine takes text and returns new text;
// none keeps state, so any thread may call them.
//
// Where a routine needs the current moment it takes the clock of its request
// (TTesselClock); local time is that moment in the installed local time zone.
#pragma once

#include "foundation/TesselResources.h"
#include "foundation/TesselStringList.h"
#include "foundation/TesselSysDates.h"
#include "foundation/TesselText.h"
#include "model/VELTypes.h"
#include "platform/Graphics.h"

namespace velora {

// The log namespace of the publishing library (the colours and site files).
inline constexpr char16_t VELPublishingLogNamespace[] = u"Velora.Publishing";

VELORA_RESOURCESTRING(SVELZeitspanneTitel, u"von %s bis %s Uhr");
VELORA_RESOURCESTRING(SVELURLDecodeError,
                      u"Fehler beim Decodieren der URL-codierten Zeichenkette (%%XX) an "
                      u"Position %d");
VELORA_RESOURCESTRING(SVELMD5Error, u"Der MD5-Wert konnte nicht berechnet werden.");

// --- Colours --------------------------------------------------------------------------------

// The platform's colour values beside the RGB ones (00BBGGRR): the default
// colour ("inherit what the surroundings have") and the system colours, which
// carry the index of a system colour in their low byte and have the top bit
// set. No colour at all is VELNoColor (model/VELDataObjects.h, 0x1FFFFFFF).
inline constexpr TColor VELDefaultColor = 0x20000000;
inline constexpr TColor VELWindowColor = static_cast<TColor>(0xFF000005);

// The RGB value of a colour: a system colour (any negative value) becomes the
// platform's default for its index (the low byte; an unknown index gives
// black), every other value stays as it is.
TColor ColorToRGB(TColor AColor);

// "#" and red, green and blue of ColorToRGB as two upper-case hexadecimal
// digits each; only the low three bytes count.
UString ColorToHTML(TColor AColor);
// "inherited" for VELDefaultColor, else ColorToHTML.
UString ColorToCSS(TColor AColor);

// --- HTML and CSS pieces ----------------------------------------------------------------------

// A link to AAddress with ACaption, opened in a new window when ANewWindow;
// the caption alone when there is no address.
UString MakeLink(UStringView AAddress, UStringView ACaption, bool ANewWindow);

// The markup form of texts on pages is the model's HTMLEscape (&, <, >, the
// double quote and ' as entities; model/VELTypes.h, included here), the one
// the model's markup texts use.

// "italic;" or "normal;".
UString FontStyleText(TFontStyles AStyle);
// "bold;" or "normal;".
UString FontWeightText(TFontStyles AStyle);
// " name:value" + unit + ";": CSSDeclaration("width", "120", "px") is
// " width:120px;".
UString CSSDeclaration(UStringView AName, UStringView AValue, UStringView AUnit);
// " style=" and the declarations in double quotes.
UString StyleAttribute(UStringView ADeclarations);
// "<" + the tag name and the attributes joined by a blank (none when either is
// empty) + ">".
UString HTMLTag(UStringView ATagName, UStringView AAttributes);
// HTMLTag with an attribute text of " id=\"id\"" (when there is an id), then
// "class=\"class\"" (when there is a class) and the further attributes, each
// joined on with a blank where both sides are non-empty: a tag with an id has
// two blanks after its name.
UString HTMLTagWithIdClass(UStringView ATagName, UStringView AClass, UStringView AAttributes,
                           UStringView AnId);
// The number as "0.###" with a point, whatever the settings: at most three
// decimals, rounded half away from zero on its 15-digit decimal form, no
// trailing zeros; 12.5, 3, 0.123. A value that rounds to zero is "0".
UString FloatToCSS(double AValue);
// "title=" and, in double quotes, "von hh:mm bis hh:mm Uhr" (a resource
// text) of the two times of day.
UString TimeRangeTitle(TDateTime AStart, TDateTime AEnd);

// --- Template lines ---------------------------------------------------------------------------

// The current local time by AClock.
TDateTime LocalNow(const TTesselClock& AClock);

// Every date placeholder of the line replaced: ADelimiter + AName, then a
// date pattern and ADelimiter (found ignoring the case of A-Z), becomes the
// local time by AClock in that pattern, or the date as "yyyy-mm-dd" without a
// pattern; a key without a closing delimiter is dropped. With "NOW" and "%":
// "Stand %now%" gives "Stand 2027-02-03", "%NOWdd.mm.yyyy hh:mm%"
// "03.02.2027 10:15", "a %NOW b" "a  b".
UString ReplaceDatePlaceholder(UStringView ALine, UStringView AName, UStringView ADelimiter,
                               const TTesselClock& AClock);
// ReplaceDatePlaceholder on every line of the list, stored back; the list's
// text.
UString ReplaceDatePlaceholderInLines(TStrings& ALines, UStringView AName, UStringView ADelimiter,
                                      const TTesselClock& AClock);
// Every occurrence of APlaceholder (A-Z in any case) in every line replaced by
// AValue, or by ADefault when AValue is empty; stored back; the list's text.
UString ReplacePlaceholderInLines(TStrings& ALines, UStringView APlaceholder, UStringView AValue,
                                  UStringView ADefault);

// --- Footer lines -----------------------------------------------------------------------------

// The local time by AClock as "dd-mm-yyyy hh:mm", the link to AAddress with
// ACaption in a new window (MakeLink) and AText, joined by " | " where a part
// is not empty.
UString FooterLineWithLink(UStringView AAddress, UStringView ACaption, UStringView AText,
                           const TTesselClock& AClock);
// The same with ACaption as plain text.
UString FooterLine(UStringView ACaption, UStringView AText, const TTesselClock& AClock);

// --- Request values ---------------------------------------------------------------------------

// The percent form of a text for a URL: the text as UTF-8, the unreserved
// characters of RFC 3986 (A-Z, a-z, 0-9, "-", ".", "_", "~") as they are,
// every other byte as "%" and two upper-case hexadecimal digits (a blank is
// "%20"). A lone surrogate is encoded as U+FFFD.
UString EncodeURLText(UStringView AText);
// The first step of DecodeURLText: a run of "%XX" escapes gives bytes that are
// read as UTF-8 (invalid bytes become U+FFFD), "+" a blank and "%%" a "%";
// every other code unit stays. A "%" followed by anything but "%" or two
// hexadecimal digits, or cut off by the end, raises EConvertError
// (SVELURLDecodeError with its 1-based position).
UString DecodePercentText(UStringView AText);
// A request value as the web extension sends it, which may have been encoded
// twice: DecodePercentText, then, when every character of the result fits the
// ANSI code page (Windows-1252) and those bytes are well-formed UTF-8, the
// text those bytes spell; otherwise the first decode stands. So "J%C3%B6rg"
// and "J%C3%83%C2%B6rg" both give "Jörg".
UString DecodeURLText(UStringView AText);
// The MD5 digest (RFC 1321) of the text's UTF-8 form as 32 lower-case
// hexadecimal digits.
UString MD5Hex(UStringView AText);

} // namespace velora
