/*
 * Parses HTML into a tree of elements, attributes, texts and comments, writes a tree back as text
 * and decodes character references. A load call puts a tokenizer over its stream or string;
 * ParseContent then pulls tokens with GetNextToken and reads the tokenizer's state after each call
 * to learn what the token was. The two share script mode: the parser switches it, and the
 * tokenizer then takes '<' as text unless a script end tag starts there. Texts and attribute
 * values enter the tree undecoded. Parsing, writing and freeing a tree use explicit stacks, so
 * deep nesting does not deepen the call stack.
 */
#include "foundation/TesselHTML.h"

#include "foundation/TesselFileStream.h"
#include "foundation/TesselFormat.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string_view>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace velora {

VELORA_IMPLEMENT_CLASS(TTesselHTMLTokenizer, TTesselObject)
VELORA_IMPLEMENT_CLASS(TTesselHTMLNode, TTesselObject)
VELORA_IMPLEMENT_CLASS(TTesselHTMLText, TTesselHTMLNode)
VELORA_IMPLEMENT_CLASS(TTesselHTMLComment, TTesselHTMLNode)
VELORA_IMPLEMENT_CLASS(TTesselHTMLAttribute, TTesselObject)
VELORA_IMPLEMENT_CLASS(TTesselAbstractHTMLElement, TTesselHTMLNode)
VELORA_IMPLEMENT_CLASS(TTesselHTMLElement, TTesselAbstractHTMLElement)
VELORA_IMPLEMENT_CLASS(TTesselHTMLDocument, TTesselAbstractHTMLElement)

ETesselHTMLError::ETesselHTMLError(UString AMessage, std::int64_t ALine, std::int64_t AColumn,
                                   std::int64_t AnOffset)
    : ETesselException(std::move(AMessage)), FLine(ALine), FColumn(AColumn), FOffset(AnOffset) {}

// --- Character references ---------------------------------------------------------------------

namespace {

// Char is a single UTF-16 unit, so the table can only name characters up to U+FFFF.
struct TNamedReference {
  std::u16string_view Name;
  char16_t Char;
};

// The names of U+00A0 to U+00FF, in code order.
constexpr std::array<std::u16string_view, 96> Latin1Names = {
    u"nbsp",   u"iexcl",  u"cent",   u"pound",  u"curren", u"yen",    u"brvbar", u"sect",
    u"uml",    u"copy",   u"ordf",   u"laquo",  u"not",    u"shy",    u"reg",    u"macr",
    u"deg",    u"plusmn", u"sup2",   u"sup3",   u"acute",  u"micro",  u"para",   u"middot",
    u"cedil",  u"sup1",   u"ordm",   u"raquo",  u"frac14", u"frac12", u"frac34", u"iquest",
    u"Agrave", u"Aacute", u"Acirc",  u"Atilde", u"Auml",   u"Aring",  u"AElig",  u"Ccedil",
    u"Egrave", u"Eacute", u"Ecirc",  u"Euml",   u"Igrave", u"Iacute", u"Icirc",  u"Iuml",
    u"ETH",    u"Ntilde", u"Ograve", u"Oacute", u"Ocirc",  u"Otilde", u"Ouml",   u"times",
    u"Oslash", u"Ugrave", u"Uacute", u"Ucirc",  u"Uuml",   u"Yacute", u"THORN",  u"szlig",
    u"agrave", u"aacute", u"acirc",  u"atilde", u"auml",   u"aring",  u"aelig",  u"ccedil",
    u"egrave", u"eacute", u"ecirc",  u"euml",   u"igrave", u"iacute", u"icirc",  u"iuml",
    u"eth",    u"ntilde", u"ograve", u"oacute", u"ocirc",  u"otilde", u"ouml",   u"divide",
    u"oslash", u"ugrave", u"uacute", u"ucirc",  u"uuml",   u"yacute", u"thorn",  u"yuml"};

// The Greek letters, capitals from U+0391 and small letters from U+03B1; the
// gap is U+03A2, which has no capital (its small letter is "sigmaf").
constexpr std::array<std::u16string_view, 25> GreekCapitalNames = {
    u"Alpha", u"Beta",   u"Gamma",   u"Delta", u"Epsilon", u"Zeta",    u"Eta",  u"Theta", u"Iota",
    u"Kappa", u"Lambda", u"Mu",      u"Nu",    u"Xi",      u"Omicron", u"Pi",   u"Rho",   u"",
    u"Sigma", u"Tau",    u"Upsilon", u"Phi",   u"Chi",     u"Psi",     u"Omega"};
constexpr std::array<std::u16string_view, 25> GreekSmallNames = {
    u"alpha", u"beta",   u"gamma",   u"delta", u"epsilon", u"zeta",    u"eta",  u"theta", u"iota",
    u"kappa", u"lambda", u"mu",      u"nu",    u"xi",      u"omicron", u"pi",   u"rho",   u"sigmaf",
    u"sigma", u"tau",    u"upsilon", u"phi",   u"chi",     u"psi",     u"omega"};

// These codes follow no run, so each is spelled out. The order here is free, because
// NamedReferences sorts the merged table.
constexpr TNamedReference OtherReferences[] = {
    {u"quot", 0x22},     {u"amp", 0x26},       {u"apos", 0x27},     {u"lt", 0x3C},
    {u"gt", 0x3E},       {u"OElig", 0x152},    {u"oelig", 0x153},   {u"Scaron", 0x160},
    {u"scaron", 0x161},  {u"Yuml", 0x178},     {u"fnof", 0x192},    {u"circ", 0x2C6},
    {u"tilde", 0x2DC},   {u"thetasym", 0x3D1}, {u"upsih", 0x3D2},   {u"piv", 0x3D6},
    {u"ensp", 0x2002},   {u"emsp", 0x2003},    {u"thinsp", 0x2009}, {u"zwnj", 0x200C},
    {u"zwj", 0x200D},    {u"lrm", 0x200E},     {u"rlm", 0x200F},    {u"ndash", 0x2013},
    {u"mdash", 0x2014},  {u"lsquo", 0x2018},   {u"rsquo", 0x2019},  {u"sbquo", 0x201A},
    {u"ldquo", 0x201C},  {u"rdquo", 0x201D},   {u"bdquo", 0x201E},  {u"dagger", 0x2020},
    {u"Dagger", 0x2021}, {u"bull", 0x2022},    {u"hellip", 0x2026}, {u"permil", 0x2030},
    {u"prime", 0x2032},  {u"Prime", 0x2033},   {u"lsaquo", 0x2039}, {u"rsaquo", 0x203A},
    {u"oline", 0x203E},  {u"frasl", 0x2044},   {u"euro", 0x20AC},   {u"image", 0x2111},
    {u"weierp", 0x2118}, {u"real", 0x211C},    {u"trade", 0x2122},  {u"alefsym", 0x2135},
    {u"larr", 0x2190},   {u"uarr", 0x2191},    {u"rarr", 0x2192},   {u"darr", 0x2193},
    {u"harr", 0x2194},   {u"crarr", 0x21B5},   {u"lArr", 0x21D0},   {u"uArr", 0x21D1},
    {u"rArr", 0x21D2},   {u"dArr", 0x21D3},    {u"hArr", 0x21D4},   {u"forall", 0x2200},
    {u"part", 0x2202},   {u"exist", 0x2203},   {u"empty", 0x2205},  {u"nabla", 0x2207},
    {u"isin", 0x2208},   {u"notin", 0x2209},   {u"ni", 0x220B},     {u"prod", 0x220F},
    {u"sum", 0x2211},    {u"minus", 0x2212},   {u"lowast", 0x2217}, {u"radic", 0x221A},
    {u"prop", 0x221D},   {u"infin", 0x221E},   {u"ang", 0x2220},    {u"and", 0x2227},
    {u"or", 0x2228},     {u"cap", 0x2229},     {u"cup", 0x222A},    {u"int", 0x222B},
    {u"there4", 0x2234}, {u"sim", 0x223C},     {u"cong", 0x2245},   {u"asymp", 0x2248},
    {u"ne", 0x2260},     {u"equiv", 0x2261},   {u"le", 0x2264},     {u"ge", 0x2265},
    {u"sub", 0x2282},    {u"sup", 0x2283},     {u"nsub", 0x2284},   {u"sube", 0x2286},
    {u"supe", 0x2287},   {u"oplus", 0x2295},   {u"otimes", 0x2297}, {u"perp", 0x22A5},
    {u"sdot", 0x22C5},   {u"lceil", 0x2308},   {u"rceil", 0x2309},  {u"lfloor", 0x230A},
    {u"rfloor", 0x230B}, {u"lang", 0x2329},    {u"rang", 0x232A},   {u"loz", 0x25CA},
    {u"spades", 0x2660}, {u"clubs", 0x2663},   {u"hearts", 0x2665}, {u"diams", 0x2666}};

// Every named reference, sorted by name for a binary search.
const std::vector<TNamedReference>& NamedReferences() {
  // Built on the first call and shared afterwards; the initialisation of a local static is
  // thread-safe.
  static const std::vector<TNamedReference> Table = [] {
    std::vector<TNamedReference> T;
    for (std::size_t I = 0; I < Latin1Names.size(); ++I) {
      // The position gives the code: "copy" is at index 9, so it becomes 0xA0 + 9 = 0xA9.
      // Inserting or removing a name would shift all that follow.
      T.push_back({Latin1Names[I], static_cast<char16_t>(0xA0 + I)});
    }
    for (std::size_t I = 0; I < GreekCapitalNames.size(); ++I) {
      // Index 17 has no capital and is skipped, but it still counts, so "Sigma" at index 18 gets
      // 0x391 + 18 = 0x3A3.
      if (!GreekCapitalNames[I].empty()) {
        T.push_back({GreekCapitalNames[I], static_cast<char16_t>(0x391 + I)});
      }
      T.push_back({GreekSmallNames[I], static_cast<char16_t>(0x3B1 + I)});
    }
    T.insert(T.end(), std::begin(OtherReferences), std::end(OtherReferences));
    // Names compare by code unit, so case matters: "Agrave" and "agrave" are separate entries. The
    // search in HTMLDecode must use the same order.
    std::sort(T.begin(), T.end(),
              [](const TNamedReference& A, const TNamedReference& B) { return A.Name < B.Name; });
    return T;
  }();
  return Table;
}

} // namespace

// Replaces each valid reference that ends in a semicolon and copies everything else unchanged.
// Decoded characters are not scanned again, so "&amp;lt;" becomes "&lt;" and not "<".
UString HTMLDecode(UStringView AText) {
  std::size_t I = AText.find(u'&');
  if (I == UStringView::npos) {
    return UString(AText);
  }
  UString Result;
  Result.reserve(AText.size());
  Result.append(AText.substr(0, I));
  while (I < AText.size()) {
    if (AText[I] != u'&') {
      const std::size_t Next = std::min(AText.find(u'&', I), AText.size());
      Result.append(AText.substr(I, Next - I));
      I = Next;
      continue;
    }
    // The longest reference name is 8 characters, "&#x10FFFF;" is 10 long.
    const UStringView Rest = AText.substr(I + 1, 10);
    const std::size_t Semicolon = Rest.find(u';');
    // A semicolon outside the window or directly after '&' means there is no reference here, and
    // the '&' is kept as text.
    if (Semicolon != UStringView::npos && Semicolon > 0) {
      const UStringView Ref = Rest.substr(0, Semicolon);
      std::uint32_t Code = 0;
      bool Valid = false;
      if (Ref[0] == u'#') {
        const bool IsHex = Ref.size() > 1 && (Ref[1] == u'x' || Ref[1] == u'X');
        const UStringView Digits = Ref.substr(IsHex ? 2 : 1);
        Valid = !Digits.empty();
        for (const char16_t C : Digits) {
          std::uint32_t D;
          if (C >= u'0' && C <= u'9') {
            D = C - u'0';
          } else if (IsHex && AsciiLower(C) >= u'a' && AsciiLower(C) <= u'f') {
            D = static_cast<std::uint32_t>(AsciiLower(C) - u'a' + 10);
          } else {
            Valid = false;
            break;
          }
          // Code is at most 0x10FFFF before each step, so even times 16 plus 15 it fits 32 bits;
          // the check below stops longer numbers before they could wrap.
          Code = Code * (IsHex ? 16 : 10) + D;
          if (Code > 0x10FFFF) {
            Valid = false;
            break;
          }
        }
        // Zero and the surrogate range do not stand for characters, so "&#0;" and "&#xD800;" stay
        // in the text as written.
        Valid = Valid && Code != 0 && (Code < 0xD800 || Code > 0xDFFF);
      } else {
        const auto& Table = NamedReferences();
        const auto It = std::lower_bound(
            Table.begin(), Table.end(), Ref,
            [](const TNamedReference& E, UStringView Name) { return E.Name < Name; });
        // lower_bound gives the first name not less than Ref, which may be a different name, hence
        // the comparison.
        if (It != Table.end() && It->Name == Ref) {
          Code = It->Char;
          Valid = true;
        }
      }
      if (Valid) {
        // Above U+FFFF a character needs a surrogate pair. For 0x1F600 the remainder is 0xF600:
        // its upper bits give 0xD83D and its low ten bits 0xDE00.
        if (Code >= 0x10000) {
          Code -= 0x10000;
          Result.push_back(static_cast<char16_t>(0xD800 + (Code >> 10)));
          Result.push_back(static_cast<char16_t>(0xDC00 + (Code & 0x3FF)));
        } else {
          Result.push_back(static_cast<char16_t>(Code));
        }
        I += Semicolon + 2;
        continue;
      }
    }
    // Only the '&' is copied here; the characters after it are looked at again as ordinary text,
    // so a reference that starts among them is still found.
    Result.push_back(u'&');
    ++I;
  }
  return Result;
}

// --- Tokenizer ------------------------------------------------------------------------------

namespace {

// Characters taken from a text reader at a time.
constexpr std::size_t ChunkSize = 16384;
// "</script" and the character that must follow it.
constexpr std::size_t ScriptEndLength = 9;

// The character classes: a blank is 32 and every code up to 20 but the line
// breaks 10 and 13.
inline bool IsLineBreak(char16_t C) noexcept {
  return C == 10 || C == 13;
}
inline bool IsBlank(char16_t C) noexcept {
  return C == 32 || (C <= 20 && !IsLineBreak(C));
}
inline bool IsBlankOrLineBreak(char16_t C) noexcept {
  return C == 32 || C <= 20;
}

// The first AChar in [P, AEnd), or AEnd.
inline const char16_t* FindChar(const char16_t* P, const char16_t* AEnd, char16_t AChar) noexcept {
#ifdef __SSE2__
  const __m128i Wanted = _mm_set1_epi16(static_cast<short>(AChar));
  // Compares eight units at once. The load needs no alignment, and the loop condition keeps it
  // inside the range.
  while (AEnd - P >= 8) {
    const __m128i Units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
    const auto Mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(Units, Wanted)));
    if (Mask != 0) {
      // The mask has two bits for each 16-bit unit: a first match in unit 3 sets bits 6 and 7, and
      // 6 / 2 gives back 3.
      return P + std::countr_zero(Mask) / 2;
    }
    P += 8;
  }
#endif
  // Handles the last units, fewer than eight, or the whole range when SSE2 is not available.
  while (P != AEnd && *P != AChar) {
    ++P;
  }
  return P;
}

} // namespace

// Counts the line breaks in a stretch that starts at AnOffset in the whole input. Stretches must
// be added in order and without gaps, because AfterCR carries over from one to the next.
void TTesselHTMLTokenizer::TLineCount::Add(const char16_t* AChars, const char16_t* AEnd,
                                           std::int64_t AnOffset) noexcept {
  for (const char16_t* P = AChars; P != AEnd; ++P) {
    const char16_t C = *P;
    if (C == 10) {
      // A line feed after a carriage return belongs to the same break, so it adds no line and only
      // moves the line start past itself. This also holds when the pair is split between two
      // calls.
      Lines += AfterCR ? 0 : 1;
      LineStart = AnOffset + (P - AChars) + 1;
      AfterCR = false;
    } else if (C == 13) {
      ++Lines;
      LineStart = AnOffset + (P - AChars) + 1;
      AfterCR = true;
    } else {
      AfterCR = false;
    }
  }
}

// Keeps a pointer to the reader, which must outlive the tokenizer.
TTesselHTMLTokenizer::TTesselHTMLTokenizer(TTesselTextReader& ATextReader)
    : FTextReader(&ATextReader), FReaderDone(false),
      FChunk(std::make_unique_for_overwrite<char16_t[]>(ChunkSize)) {
  // The buffer starts out empty, so the first GetNextToken goes to Refill.
  FStart = FCur = FEnd = FChunk.get();
}

// Reads the caller's text in place without copying it, so that text must stay alive and unchanged
// as long as the tokenizer is used.
TTesselHTMLTokenizer::TTesselHTMLTokenizer(UStringView AText)
    : FStart(AText.data()), FCur(AText.data()), FEnd(AText.data() + AText.size()) {}

// True if at least ACount characters can be read from FCur on. A false result means that the input
// ends sooner. The call may move the buffer's content, so pointers taken before it must not be
// used afterwards.
bool TTesselHTMLTokenizer::Ensure(std::size_t ACount) {
  return static_cast<std::size_t>(FEnd - FCur) >= ACount || Refill(ACount);
}

// Moves the unread characters to the front of the buffer and fills the rest from the reader.
// ACount must not exceed ChunkSize, as no more fits.
bool TTesselHTMLTokenizer::Refill(std::size_t ACount) {
  if (!FReaderDone) {
    // The characters before FCur are about to be overwritten, so their line breaks and their
    // number are recorded first; error positions depend on both.
    FLinesBefore.Add(FStart, FCur, FStartOffset);
    FStartOffset += FCur - FStart;
    char16_t* const Buffer = FChunk.get();
    const auto Kept = static_cast<std::size_t>(FEnd - FCur);
    // The old and new places can overlap, which memmove allows.
    std::memmove(Buffer, FCur, Kept * sizeof(char16_t));
    char16_t* Dest = Buffer + Kept;
    char16_t* const Limit = Buffer + ChunkSize;
    // The reader's inline fast path: a buffer access per character, no call.
    TTesselTextReader& Reader = *FTextReader;
    while (Dest != Limit) {
      if (!Reader.TTesselTextReader::Read(*Dest)) {
        FReaderDone = true;
        break;
      }
      ++Dest;
    }
    FStart = FCur = Buffer;
    FEnd = Dest;
  }
  return static_cast<std::size_t>(FEnd - FCur) >= ACount;
}

// Tells whether the '<' at FCur opens a script end tag. Nothing is consumed, so the caller decides
// whether it is markup or text.
bool TTesselHTMLTokenizer::AtScriptEnd() {
  // Near the end of the input, "</script" without a following character is not taken as an end
  // tag.
  if (!Ensure(ScriptEndLength)) {
    return false;
  }
  // Taken only after Ensure, which may have moved the characters.
  const char16_t* const P = FCur;
  if (P[1] != u'/') {
    return false;
  }
  constexpr std::u16string_view Name = u"script";
  for (std::size_t I = 0; I < Name.size(); ++I) {
    if (AsciiLower(P[2 + I]) != Name[I]) {
      return false;
    }
  }
  // The name must end here, so "</scripts>" inside a script remains script text.
  const char16_t After = P[ScriptEndLength - 1];
  return IsBlankOrLineBreak(After) || After == u'>' || After == u'/';
}

// Expects FCur on a '/' and looks one character ahead, refilling if needed, without consuming
// either.
bool TTesselHTMLTokenizer::AtSelfClose() {
  return Ensure(2) && FCur[1] == u'>';
}

// Gives line and column counted from 1 and the offset from 0. P must lie in the current buffer, at
// or after FStart.
TTesselHTMLTokenizer::TPosition TTesselHTMLTokenizer::PositionOf(const char16_t* P) const {
  // Works on a copy, so the running count is left as it was, and the characters since FStart are
  // scanned only when a position is asked for.
  TLineCount Count = FLinesBefore;
  Count.Add(FStart, P, FStartOffset);
  const std::int64_t Offset = FStartOffset + (P - FStart);
  return {Count.Lines + 1, Offset - Count.LineStart + 1, Offset};
}

void TTesselHTMLTokenizer::Raise(UString AMessage, const char16_t* AtChar) const {
  const TPosition At = PositionOf(AtChar);
  throw ETesselHTMLError(std::move(AMessage), At.Line, At.Column, At.Offset);
}

void TTesselHTMLTokenizer::RaiseUnquoted(const char16_t* AtChar) const {
  UString Char(1, *AtChar);
  // A character beyond the Basic Multilingual Plane is named whole.
  if (*AtChar >= 0xD800 && *AtChar <= 0xDBFF && AtChar + 1 != FEnd && AtChar[1] >= 0xDC00 &&
      AtChar[1] <= 0xDFFF) {
    Char.push_back(AtChar[1]);
  }
  Raise(Format(LoadResString(SHTMLUnquotedValue), {Char}), AtChar);
}

// Runs a state machine until a token is complete. On return the state already describes what
// follows: state 1 or 0 means the token was a text, 2 or 5 a part of a start tag, 6 an end tag
// name and 7 a comment; the tag state tells the parts of a start tag apart. Tokens can be empty.
// The token is only cleared here, so it can grow across several buffer fills.
bool TTesselHTMLTokenizer::GetNextToken() {
  FCurrentToken.clear();
  FSelfClosed = false;
  for (;;) {
    // Guarantees one readable character at FCur for every state below; a state that looks further
    // ahead has to call Ensure.
    if (FCur == FEnd && !Refill(1)) {
      // A text ends with the input; an open tag or comment is dropped.
      if (FCurrentState == 0 && !FCurrentToken.empty()) {
        return true;
      }
      FCurrentToken.clear();
      return false;
    }
    switch (FCurrentState) {
    case 1: { // after '<'
      const char16_t C = *FCur++;
      if (C == u'/') {
        FCurrentState = 3;
      } else if (C == u'!') {
        FCurrentState = 4;
        FCurrentTagState = 9;
      } else if (!IsBlankOrLineBreak(C)) {
        // Blanks and line breaks after '<' are skipped by staying in state 1, so "< p>" reads like
        // "<p>".
        FCurrentToken.push_back(C);
        FCurrentState = 2;
        FCurrentTagState = 1;
      }
      break;
    }
    case 2: // inside a start tag
      switch (FCurrentTagState) {
      case 1:   // tag name
      case 2: { // attribute name
        // Both kinds of name share this code; the one difference in scanning is that '=' ends an
        // attribute name but is part of a tag name.
        const bool IsName = FCurrentTagState == 1;
        const char16_t* P = FCur;
        while (P != FEnd && !IsBlankOrLineBreak(*P) && *P != u'>' && *P != u'/' &&
               (IsName || *P != u'=')) {
          ++P;
        }
        FCurrentToken.append(FCur, P);
        FCur = P;
        // The buffer ran out in the middle of the name. The state is unchanged, so the next round
        // refills and continues the same token.
        if (P == FEnd) {
          break;
        }
        // Records which kind of name just ended, so that ParseContent can still tell an element
        // from an attribute when '>' ends the tag at once.
        const std::int32_t After = IsName ? 5 : 6;
        if (*P == u'>') {
          ++FCur;
          FCurrentState = 5;
          FCurrentTagState = After;
          return true;
        }
        if (*P == u'/') {
          // The look-ahead may refill the buffer, so P is stale from here on and only FCur is used
          // in this branch.
          if (AtSelfClose()) {
            FCur += 2;
            FCurrentState = 5;
            FCurrentTagState = After;
            FSelfClosed = true;
            return true;
          }
          // A slash without '>' behind it is part of the name, as in "a/b".
          FCurrentToken.push_back(u'/');
          ++FCur;
          break;
        }
        ++FCur;
        // P still points at the character just passed. Only an attribute name can stop at '=', and
        // its value is then expected next.
        FCurrentTagState = *P == u'=' ? 3 : After;
        return true;
      }
      case 3: { // after '='
        const char16_t C = *FCur;
        if (C == u'"') {
          ++FCur;
          FCurrentTagState = 4;
          // Returns an empty token in tag state 4, which ParseContent ignores; the value itself
          // comes with the next call.
          return true;
        }
        // Line breaks between '=' and the quote are skipped, while a blank there is an error.
        if (IsLineBreak(C)) {
          ++FCur;
          break;
        }
        if (C == u'>' || IsBlank(C)) {
          Raise(LoadResString(SHTMLSyntaxError), FCur);
        }
        // This throws, so control does not run on into the next case.
        RaiseUnquoted(FCur);
      }
      case 4: { // attribute value
        const char16_t* P = FCur;
        while (P != FEnd && *P != u'"' && *P != u'>') {
          ++P;
        }
        FCurrentToken.append(FCur, P);
        FCur = P;
        if (P == FEnd) {
          break;
        }
        // A '>' before the closing quote is an error, so a value has to write it as a reference
        // such as "&gt;".
        if (*P == u'>') {
          Raise(LoadResString(SHTMLSyntaxError), FCur);
        }
        ++FCur;
        // Tag state 8 marks the token as a value even if it is empty, which keeps a="" distinct
        // from a bare a.
        FCurrentTagState = 8;
        return true;
      }
      case 5:
      case 6:
      case 8: { // between names and values
        const char16_t C = *FCur;
        if (IsBlankOrLineBreak(C)) {
          ++FCur;
          break;
        }
        if (C == u'>') {
          ++FCur;
          FCurrentState = 5;
          // Tag state 0 says that this token carries no name or value, only the end of the tag.
          FCurrentTagState = 0;
          return true;
        }
        if (C == u'/' && AtSelfClose()) {
          FCur += 2;
          FCurrentState = 5;
          FCurrentTagState = 0;
          FSelfClosed = true;
          return true;
        }
        // The first character of an attribute name is taken here without the tests of tag state 2;
        // a '/' that does not close the tag ends up here too.
        FCurrentToken.push_back(C);
        ++FCur;
        FCurrentTagState = 2;
        break;
      }
      default: // no rule leads to another tag state inside a start tag
        ++FCur;
        return true;
      }
      break;
    case 3: { // inside an end tag
      const char16_t* P = FCur;
      while (P != FEnd && !IsBlankOrLineBreak(*P) && *P != u'>' && (!FScriptMode || *P != u'/')) {
        ++P;
      }
      // After the name of a script end tag the scan goes on to '>' without collecting anything, so
      // "</script x>" still gives "script".
      if (!FScriptEndTail) {
        FCurrentToken.append(FCur, P);
      }
      FCur = P;
      if (P == FEnd) {
        break;
      }
      if (*P == u'>') {
        ++FCur;
        FCurrentState = 6;
        FScriptEndTail = false;
        return true;
      }
      if (FScriptMode) {
        // The name "script" is complete; what follows up to '>' is skipped.
        FScriptEndTail = true;
      } else if (IsBlank(*P)) {
        // Outside script mode a blank in an end tag is an error. A line break is merely skipped,
        // so a name continues after it.
        Raise(LoadResString(SHTMLSyntaxError), FCur);
      }
      ++FCur;
      break;
    }
    case 4: // after "<!"
      switch (FCurrentTagState) {
      case 9: {
        const char16_t C = *FCur++;
        if (C == u'-') {
          FCurrentTagState = 10;
        } else {
          // Not a comment, so it is read as a start tag whose name begins with '!', as with
          // "!DOCTYPE".
          FCurrentToken.push_back(u'!');
          FCurrentToken.push_back(C);
          FCurrentState = 2;
          FCurrentTagState = 1;
        }
        break;
      }
      case 10: {
        const char16_t C = *FCur++;
        if (C == u'-') {
          FCurrentTagState = 13;
        } else {
          // A single '-' opens no comment; the characters already passed are put back in front of
          // the tag name.
          FCurrentToken.append(u"!-");
          FCurrentToken.push_back(C);
          FCurrentState = 2;
          FCurrentTagState = 1;
        }
        break;
      }
      case 11: {
        const char16_t C = *FCur++;
        if (C == u'-') {
          FCurrentTagState = 12;
        } else {
          // A lone '-' is comment text. It was held back until now because it could have begun the
          // closing "-->".
          FCurrentToken.push_back(u'-');
          FCurrentToken.push_back(C);
          FCurrentTagState = 13;
        }
        break;
      }
      case 12: {
        const char16_t C = *FCur++;
        if (C == u'>') {
          FCurrentState = 7;
          FCurrentTagState = 0;
          return true;
        }
        // Two hyphens without '>' are text as well. In "a-b--c-->" the hyphens inside are restored
        // one group at a time, and the token ends as "a-b--c".
        FCurrentToken.append(u"--");
        FCurrentToken.push_back(C);
        FCurrentTagState = 13;
        break;
      }
      default: { // 13, comment text
        const char16_t* const P = FindChar(FCur, FEnd, u'-');
        FCurrentToken.append(FCur, P);
        FCur = P;
        if (P != FEnd) {
          ++FCur;
          FCurrentTagState = 11;
        }
        break;
      }
      }
      break;
    case 5:
    case 6:
    case 7: // after a tag or comment
      // Markup directly after a tag or comment returns an empty token in state 1, which
      // ParseContent drops, so no empty text node arises. In script mode any other '<' begins a
      // text.
      if (*FCur == u'<' && (!FScriptMode || AtScriptEnd())) {
        ++FCur;
        FCurrentState = 1;
        return true;
      }
      // Anything else begins a text.
      FCurrentState = 0;
      break;
    default: { // 0, text
      const char16_t* const P = FindChar(FCur, FEnd, u'<');
      FCurrentToken.append(FCur, P);
      FCur = P;
      if (P == FEnd) {
        break;
      }
      // Inside a script, a '<' as in "a < b" is kept, and the text runs on up to the script end
      // tag.
      if (FScriptMode && !AtScriptEnd()) {
        FCurrentToken.push_back(u'<');
        ++FCur;
        break;
      }
      ++FCur;
      FCurrentState = 1;
      return true;
    }
    }
  }
}

// --- Document tree --------------------------------------------------------------------------

namespace {

// Copies a piece of a text form (the compiler vectorises the loop; a call
// to memcpy would cost more for the many pieces of a few characters).
inline char16_t* Put(char16_t* P, UStringView APiece) noexcept {
  for (const char16_t C : APiece) {
    *P++ = C;
  }
  return P;
}

} // namespace

// Hands the pieces of the text form, in order, to AEmit.
template <class TEmit>
void TTesselHTMLNode::EmitTextForm(const TTesselHTMLNode& ARoot, TEmit&& AEmit) {
  // Walks the tree depth first with its own stack. For a p element with attribute a and text x,
  // the pieces join to <p a="1">x</p>. Names, values and texts are handed out as stored, without
  // encoding.
  const auto StartTag = [&AEmit](const TTesselAbstractHTMLElement& E) {
    // "<", the name and the attributes, each part that is not empty after one
    // blank, ">". A document has no tags.
    if (E.FName.empty()) {
      return;
    }
    AEmit(u"<");
    AEmit(E.FName);
    for (const auto& Attribute : E.FAttributes) {
      if (Attribute->HasValue()) {
        AEmit(u" ");
        AEmit(Attribute->Name());
        AEmit(u"=\"");
        AEmit(Attribute->RawValue());
        AEmit(u"\"");
      } else if (!Attribute->Name().empty()) {
        AEmit(u" ");
        AEmit(Attribute->Name());
      }
    }
    AEmit(u">");
  };
  const TTesselAbstractHTMLElement* const Root = ARoot.AsElement();
  // A node that is not an element is written alone, as its text between the parts that enclose it.
  if (Root == nullptr) {
    const TLeafParts Parts = ARoot.LeafParts();
    AEmit(Parts.Before);
    AEmit(Parts.Text);
    AEmit(Parts.After);
    return;
  }
  struct TStep {
    const TTesselAbstractHTMLElement* Element;
    // Index of the node to visit next. It is advanced before descending, so when the nested
    // element is popped the walk goes on with its next sibling.
    std::size_t Next;
  };
  std::vector<TStep> Stack;
  StartTag(*Root);
  Stack.push_back({Root, 0});
  while (!Stack.empty()) {
    TStep& Top = Stack.back();
    if (Top.Next < Top.Element->FNodes.size()) {
      const TTesselHTMLNode& Node = *Top.Element->FNodes[Top.Next++];
      if (const TTesselAbstractHTMLElement* const Element = Node.AsElement()) {
        StartTag(*Element);
        Stack.push_back({Element, 0}); // Top is not used after this
      } else {
        const TLeafParts Parts = Node.LeafParts();
        AEmit(Parts.Before);
        AEmit(Parts.Text);
        AEmit(Parts.After);
      }
      continue;
    }
    // An element without nodes gets no end tag.
    const TTesselAbstractHTMLElement& Element = *Top.Element;
    if (!Element.FName.empty() && !Element.FNodes.empty()) {
      AEmit(u"</");
      AEmit(Element.FName);
      AEmit(u">");
    }
    Stack.pop_back();
  }
}

UString TTesselHTMLNode::ToString() const {
  // One walk sizes the text, a second fills it.
  std::size_t Length = 0;
  EmitTextForm(*this, [&Length](UStringView APiece) { Length += APiece.size(); });
  UString Text(Length, u'\0');
  char16_t* P = Text.data();
  // Put checks no bounds, so this walk has to emit exactly the pieces that were measured; the tree
  // must not change between the two.
  EmitTextForm(*this, [&P](UStringView APiece) { P = Put(P, APiece); });
  return Text;
}

UString TTesselHTMLAttribute::ToString() const {
  if (!FHasValue) {
    return FName;
  }
  UString Text;
  // The 3 covers the equals sign and both quotes: a name of 2 and a value of 1 make 6 characters,
  // as in id="x".
  Text.reserve(FName.size() + FRawValue.size() + 3);
  Text.append(FName);
  Text.append(u"=\"");
  Text.append(FRawValue);
  Text.push_back(u'"');
  return Text;
}

namespace {
// Whether the node is an element with nodes of its own.
inline bool HasNodes(const TTesselAbstractHTMLElement* AElement) noexcept {
  return AElement != nullptr && AElement->NodeCount() > 0;
}
} // namespace

// In a chain of nested elements, each round detaches one level, so every inner destructor finds at
// most nodes that have none of their own.
TTesselAbstractHTMLElement::~TTesselAbstractHTMLElement() {
  // Elements with nodes of their own are taken out and emptied one by one
  // before they are freed, so freeing a deep tree never recurses; everything
  // else is freed in place.
  std::vector<std::unique_ptr<TTesselHTMLNode>> Pending;
  for (;;) {
    for (auto& Node : FNodes) {
      if (HasNodes(Node->AsElement())) {
        // The moved-out entry stays behind as a null pointer, which the clear below removes
        // without freeing the element.
        Pending.push_back(std::move(Node));
      }
    }
    FNodes.clear();
    if (Pending.empty()) {
      return;
    }
    // The element's nodes are moved here and it is freed with none left.
    FNodes = std::move(Pending.back()->AsElement()->FNodes);
    Pending.pop_back();
  }
}

// Returns a pointer that the element continues to own; an index outside 0 to the count less one
// raises an exception.
TTesselHTMLAttribute* TTesselAbstractHTMLElement::GetAttribute(std::int32_t Index) const {
  if (Index < 0 || Index >= AttributeCount()) {
    throw EArgumentOutOfRangeException(SArgumentOutOfRange);
  }
  return FAttributes[static_cast<std::size_t>(Index)].get();
}

TTesselHTMLNode* TTesselAbstractHTMLElement::GetNode(std::int32_t Index) const {
  if (Index < 0 || Index >= NodeCount()) {
    throw EArgumentOutOfRangeException(SArgumentOutOfRange);
  }
  return FNodes[static_cast<std::size_t>(Index)].get();
}

// When a name occurs more than once, the first attribute in input order is returned; null means
// there is none.
TTesselHTMLAttribute* TTesselAbstractHTMLElement::FindAttribute(UStringView AName) const {
  for (const auto& Attribute : FAttributes) {
    if (SameText(Attribute->Name(), AName)) {
      return Attribute.get();
    }
  }
  return nullptr;
}

// Searches only the direct nodes, not deeper levels, and returns the first match or null.
TTesselHTMLElement* TTesselAbstractHTMLElement::FindElement(UStringView AName) const {
  for (const auto& Node : FNodes) {
    if (Node->Is<TTesselHTMLElement>()) {
      auto* const Element = static_cast<TTesselHTMLElement*>(Node.get());
      if (SameText(Element->Name(), AName)) {
        return Element;
      }
    }
  }
  return nullptr;
}

TTesselHTMLAttribute* TTesselAbstractHTMLElement::AddAttribute(UString AName) {
  FAttributes.push_back(std::make_unique<TTesselHTMLAttribute>(std::move(AName)));
  return FAttributes.back().get();
}

// The element is a separate heap object, so the returned pointer stays valid when FNodes grows.
// ParseContent relies on this for its frames.
TTesselHTMLElement* TTesselAbstractHTMLElement::AddChildElement(UString AName) {
  auto Element = std::make_unique<TTesselHTMLElement>(std::move(AName));
  TTesselHTMLElement* const Result = Element.get();
  FNodes.push_back(std::move(Element));
  return Result;
}

void TTesselAbstractHTMLElement::AddText(UString ARawText) {
  FNodes.push_back(std::make_unique<TTesselHTMLText>(std::move(ARawText)));
}

void TTesselAbstractHTMLElement::AddComment(UString ARawText) {
  FNodes.push_back(std::make_unique<TTesselHTMLComment>(std::move(ARawText)));
}

bool TTesselAbstractHTMLElement::IsScript() const {
  return SameText(FName, u"script");
}

// Void elements never have content, so ParseContent does not wait for an end tag after them. The
// declarations "!DOCTYPE" and "?xml" are read as tags and are listed for the same reason.
bool TTesselAbstractHTMLElement::IsVoidElement() const {
  static constexpr std::u16string_view VoidElements[] = {
      u"!DOCTYPE", u"area", u"base", u"br",    u"col",    u"embed", u"hr",  u"img", u"input",
      u"keygen",   u"link", u"meta", u"param", u"source", u"track", u"wbr", u"?xml"};
  // Called for every start tag: the length and the first letter rule out
  // most names before a comparison.
  if (FName.size() < 2 || FName.size() > 8) {
    return false;
  }
  const char16_t First = AsciiLower(FName[0]);
  for (const std::u16string_view Name : VoidElements) {
    if (Name.size() == FName.size() && AsciiLower(Name[0]) == First && SameText(Name, FName)) {
      return true;
    }
  }
  return false;
}

// Reads tokens into this element until its own end tag or the end of the input. For <p a="1">x</p>
// it adds element p, attribute a and value 1, pushes a frame for p at the '>', adds text x to p
// and pops the frame at the end tag. New nodes go behind those already present.
void TTesselAbstractHTMLElement::ParseContent(TTesselHTMLTokenizer& Tokenizer) {
  // One frame per element whose content is being read, this one at the
  // bottom: the element, the element of the last start tag read into it and
  // the attribute read last.
  struct TFrame {
    TTesselAbstractHTMLElement* Element;
    // Null until the first start tag is read at this level. It is not the element being filled but
    // the newest one inside it.
    TTesselHTMLElement* Current;
    TTesselHTMLAttribute* Attribute;
  };
  std::vector<TFrame> Stack;
  Stack.push_back({this, nullptr, nullptr});
  try {
    while (Tokenizer.GetNextToken()) {
      TFrame& Frame = Stack.back();
      switch (Tokenizer.CurrentState()) {
      case 0:
      case 1:
        // Two adjacent tags produce an empty token, which must not become a text node.
        if (!Tokenizer.CurrentToken().empty()) {
          Frame.Element->AddText(Tokenizer.TakeToken());
        }
        break;
      case 2:
      case 5: {
        switch (Tokenizer.CurrentTagState()) {
        // The element is added as soon as its name is known, before its attributes arrive.
        case 5:
          Frame.Current = Frame.Element->AddChildElement(Tokenizer.TakeToken());
          break;
        case 3:
        // Tag state 3 means that a value will follow, 6 that the name stands alone; the attribute
        // is added in both cases.
        case 6:
          if (Frame.Current != nullptr) {
            Frame.Attribute = Frame.Current->AddAttribute(Tokenizer.TakeToken());
          }
          break;
        case 8:
          if (Frame.Attribute != nullptr) {
            Frame.Attribute->SetRawValue(Tokenizer.TakeToken());
            // Set even for an empty value, so that the text form writes the quotes again.
            Frame.Attribute->SetHasValue(true);
          }
          break;
        default:
          break;
        }
        TTesselHTMLElement* const Current = Frame.Current;
        // Content is expected only once the whole tag has been read, which is state 5, and not
        // after "/>" or a void element; what follows those is added to the same parent.
        if (Tokenizer.CurrentState() == 5 && Current != nullptr && !Tokenizer.SelfClosed() &&
            !Current->IsVoidElement()) {
          // The stack also holds the bottom frame, so its size is one more than the number of open
          // elements. HTMLMaxDepth of them may be open, and the next one raises the error.
          if (Stack.size() > static_cast<std::size_t>(HTMLMaxDepth)) {
            Tokenizer.Raise(Format(LoadResString(SHTMLTooDeep), {HTMLMaxDepth}), Tokenizer.FCur);
          }
          // Must happen before the next token is read, because the tokenizer treats the very next
          // '<' according to this mode.
          Tokenizer.SetScriptMode(Current->IsScript());
          Stack.push_back({Current, nullptr, nullptr}); // Frame is not used after this
        }
        break;
      }
      case 6: {
        // An empty end tag matches nothing, not even the document's empty name.
        const UString& Name = Tokenizer.CurrentToken();
        // Only the innermost open element is compared. An end tag with another name is ignored, so
        // in <a><b></a> the element b stays open and receives what follows.
        if (!Name.empty() && SameText(Name, Frame.Element->FName)) {
          Stack.pop_back();
          // The end tag belonged to this element itself. A document has an empty name and never
          // gets here, so it is read to the end of the input.
          if (Stack.empty()) {
            return;
          }
          Tokenizer.SetScriptMode(false);
        }
        break;
      }
      case 7:
        Frame.Element->AddComment(Tokenizer.TakeToken());
        break;
      default:
        break;
      }
    }
  } catch (...) {
    // More than one frame means that reading stopped inside a nested element, possibly a script,
    // so the mode is reset before the exception goes on. Nodes added so far stay in the tree.
    if (Stack.size() > 1) {
      Tokenizer.SetScriptMode(false);
    }
    throw;
  }
  // The input ended with elements still open. That is no error: they are already in the tree with
  // the content read so far.
  if (Stack.size() > 1) {
    Tokenizer.SetScriptMode(false);
  }
}

// An empty file name does nothing and leaves the document as it is. Otherwise the file stays open
// for the length of the load.
void TTesselHTMLDocument::LoadFromFile(UStringView FileName, std::int32_t ABufferSize) {
  if (FileName.empty()) {
    return;
  }
  TTesselFileStream Stream(FileName, TTesselFileOpenMode::fomOpenRead,
                           TTesselFileAccessMode::famShareDenyWrite);
  LoadFromStream(Stream, ABufferSize);
}

void TTesselHTMLDocument::LoadFromFile(UStringView FileName, const TEncoding* AnEncoding,
                                       bool DoDetectBOM, std::int32_t ABufferSize) {
  if (FileName.empty()) {
    return;
  }
  TTesselFileStream Stream(FileName, TTesselFileOpenMode::fomOpenRead,
                           TTesselFileAccessMode::famShareDenyWrite);
  LoadFromStream(Stream, AnEncoding, DoDetectBOM, ABufferSize);
}

void TTesselHTMLDocument::LoadFromStream(TStream& AStream, std::int32_t ABufferSize) {
  // No encoding is named and no byte order mark is looked for; callers who need either use the
  // other overload.
  LoadFromStream(AStream, nullptr, false, ABufferSize);
}

void TTesselHTMLDocument::LoadFromStream(TStream& AStream, const TEncoding* AnEncoding,
                                         bool DoDetectBOM, std::int32_t ABufferSize) {
  // Declared before the tokenizer, which points to it, and so destroyed after it. Nodes from an
  // earlier load are kept, and the new ones are added behind them.
  TTesselTextReader Reader(AStream, AnEncoding, DoDetectBOM, ABufferSize);
  TTesselHTMLTokenizer Tokenizer(Reader);
  ParseContent(Tokenizer);
}

void TTesselHTMLDocument::LoadFromString(UStringView S) {
  // The tokenizer reads S directly, but each token is copied out of it, so S is no longer needed
  // once the call returns.
  TTesselHTMLTokenizer Tokenizer(S);
  ParseContent(Tokenizer);
}

// The string already consists of UTF-16 characters, so there is nothing to decode and the encoding
// is ignored.
void TTesselHTMLDocument::LoadFromString(UStringView S, const TEncoding* /*AnEncoding*/) {
  LoadFromString(S);
}

} // namespace velora
